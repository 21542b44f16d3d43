#!/usr/bin/env bash
# Measures how many inputs a second each libFuzzer target runs on one core, built as the
# fuzzing runs build it (Clang, AddressSanitizer and UndefinedBehaviorSanitizer). Each target
# starts from its saved findings and an empty corpus of its own, as a fresh fuzzing run does, and
# runs for SECONDS; the rate is the inputs that libFuzzer counts over the time the whole run
# took. Targets: at least 100 a second on files, 1000 in memory.
# Usage: bench/fuzz_rates.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build clang libclang-rt-14-dev
seconds=${1:-30}
targets=(load_and_generate_fuzzer merge_in_memory_fuzzer edit_inputs_fuzzer)

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLGARD_FUZZ=ON -DQUELLGARD_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The file target's folders in memory, as in the fuzzing runs.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
echo "each target ${seconds} s on one core, from an empty corpus"
for target in "${targets[@]}"; do
  mkdir "$work/$target"
  seeds=()
  [ -d "fuzz/regressions/$target" ] && seeds+=("fuzz/regressions/$target")
  start=$(date +%s%N)
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=20000 -timeout=60 \
    -artifact_prefix="$work/" "$work/$target" "${seeds[@]}" >"$work/$target.log" 2>&1
  elapsed=$(( $(date +%s%N) - start ))
  inputs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/$target.log")
  awk -v t="$target" -v n="$inputs" -v ns="$elapsed" \
    'BEGIN { printf "%-26s %8d inputs in %5.1f s: %7.0f a second\n", t, n, ns / 1e9, n / (ns / 1e9) }'
done
