#!/usr/bin/env bash
# Builds the libFuzzer target with Clang into build-fuzz/ and runs it for a bounded number of
# inputs. Usage: scripts/fuzz.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
runs=${1:-20000}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLGARD_FUZZ=ON -DQUELLGARD_SANITIZE=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz --parallel "$(nproc)" --target load_and_generate_fuzzer

corpus=build-fuzz/fuzz/corpus
mkdir -p "$corpus"
# Each run writes megabytes and flushes them to disk: a memory-backed folder keeps it fast.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# Saved findings are run again first; new inputs go to the corpus only.
seeds=()
[ -d fuzz/regressions ] && seeds+=(fuzz/regressions)
log=build-fuzz/fuzz/fuzz.log
status=0
build-fuzz/fuzz/load_and_generate_fuzzer -runs="$runs" -max_len=20000 -timeout=60 \
  -artifact_prefix=build-fuzz/fuzz/ "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
# The closing lines without the dictionary that libFuzzer recommends.
sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' "$log" | tail -n 40
exit "$status"
