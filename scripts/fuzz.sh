#!/usr/bin/env bash
# Builds the libFuzzer target with Clang into build-fuzz/, runs the saved findings in
# fuzz/regressions/ again, then fuzzes for a bounded number of inputs or seconds.
# Usage: scripts/fuzz.sh [RUNS] | scripts/fuzz.sh --seconds N
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
if [ "${1:-}" = "--seconds" ]; then
  bound=(-max_total_time="${2:?--seconds takes a number}")
else
  bound=(-runs="${1:-20000}")
fi

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLGARD_FUZZ=ON -DQUELLGARD_SANITIZE=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz --parallel "$(nproc)" --target load_and_generate_fuzzer

corpus=build-fuzz/fuzz/corpus
mkdir -p "$corpus"
# Each run writes megabytes and flushes them to disk: a memory-backed folder keeps it fast.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# The saved findings seed the fuzzing too; new inputs go to the corpus only.
seeds=()
[ -d fuzz/regressions ] && seeds+=(fuzz/regressions)
log=build-fuzz/fuzz/fuzz.log
status=0
fuzzer=build-fuzz/fuzz/load_and_generate_fuzzer
if [ -d fuzz/regressions ]; then
  "$fuzzer" -timeout=60 fuzz/regressions/* >build-fuzz/fuzz/regressions.log 2>&1 ||
    { tail -n 40 build-fuzz/fuzz/regressions.log; echo "a saved finding fails again" >&2; exit 1; }
  echo "fuzz/regressions: $(ls fuzz/regressions | wc -l) saved findings pass"
fi
"$fuzzer" "${bound[@]}" -max_len=20000 -timeout=60 \
  -artifact_prefix=build-fuzz/fuzz/ "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
# The closing lines without the dictionary that libFuzzer recommends.
sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' "$log" | tail -n 40
exit "$status"
