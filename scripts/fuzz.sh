#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang into build-fuzz/, runs each one's saved findings in
# fuzz/regressions/TARGET/ again, then fuzzes each for a bounded number of inputs, or all of them
# together for a number of seconds split between them.
# Usage: scripts/fuzz.sh [RUNS] | scripts/fuzz.sh --seconds N
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build clang libclang-rt-14-dev
# On files, and in memory without the file system.
targets=(load_and_generate_fuzzer merge_in_memory_fuzzer edit_inputs_fuzzer record_text_fuzzer)
if [ "${1:-}" = "--seconds" ]; then
  seconds=${2:?--seconds takes a number}
  bound=(-max_total_time="$(( (seconds + ${#targets[@]} - 1) / ${#targets[@]} ))")
else
  bound=(-runs="${1:-20000}")
fi

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLGARD_FUZZ=ON -DQUELLGARD_SANITIZE=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}" record_text_seeds
# Records as the replacement writes them seed its record's fuzzing.
mkdir -p build-fuzz/fuzz/seeds/record_text_fuzzer
build-fuzz/fuzz/record_text_seeds build-fuzz/fuzz/seeds/record_text_fuzzer

# Each run of the file target writes megabytes and flushes them to disk: a memory-backed folder
# keeps it fast.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
status=0
for target in "${targets[@]}"; do
  fuzzer=build-fuzz/fuzz/$target
  regressions=fuzz/regressions/$target
  corpus=build-fuzz/fuzz/corpus/$target
  log=build-fuzz/fuzz/$target.log
  mkdir -p "$corpus"
  # The saved findings seed the fuzzing too; new inputs go to the corpus only.
  seeds=()
  if [ -d "build-fuzz/fuzz/seeds/$target" ]; then seeds+=("build-fuzz/fuzz/seeds/$target"); fi
  if [ -d "$regressions" ]; then
    seeds+=("$regressions")
    "$fuzzer" -timeout=60 "$regressions"/* >"build-fuzz/fuzz/$target.regressions.log" 2>&1 ||
      { tail -n 40 "build-fuzz/fuzz/$target.regressions.log"; echo "$regressions: a saved finding fails again" >&2; exit 1; }
    echo "$regressions: $(ls "$regressions" | wc -l) saved findings pass"
  fi
  echo "== $target"
  "$fuzzer" "${bound[@]}" -max_len=20000 -timeout=60 \
    -artifact_prefix="build-fuzz/fuzz/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  # The closing lines without the dictionary that libFuzzer recommends.
  sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' "$log" | tail -n 20
done
exit "$status"
