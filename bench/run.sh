#!/usr/bin/env bash
# Times whole quellgard-font-merge runs on full-size sample pairs (2048 x 2048 kanji texture)
# against the standard tools doing the same reads and writes with the same flush to disk, and
# measures the tool's peak memory. Usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh time
scripts/build.sh >/dev/null
runs=${1:-21}

tool=$PWD/build/tools/quellgard-font-merge/quellgard-font-merge
work=$(mktemp -d -p "$PWD/build" bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
../tools/quellgard-sample-pairs/quellgard-sample-pairs .

# The tool reads the four inputs and writes two outputs of the kanji texture's and the normal
# font's length, each flushed to disk.
merge() { "$tool" --quiet --out-fnt out.fnt --out-tex out.tex normal.fnt kanji.fnt; }
plain() {
  cat normal.tex kanji.fnt >/dev/null
  cat kanji.tex >plain.tex
  cat normal.fnt >plain.fnt
  sync plain.tex
  sync plain.fnt
}

nanoseconds() { local start=$(date +%s%N); "$@"; echo $(( $(date +%s%N) - start )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

merge; plain
: >merge.times; : >plain.times
for _ in $(seq "$runs"); do
  nanoseconds merge >>merge.times
  nanoseconds plain >>plain.times
done
merge_ns=$(median <merge.times)
plain_ns=$(median <plain.times)

peak_kb=$(/usr/bin/time -v "$tool" --quiet --out-fnt out.fnt --out-tex out.tex normal.fnt kanji.fnt 2>&1 |
  awk -F': ' '/Maximum resident set size/ {print $2}')
texture_kb=$(( $(stat -c %s kanji.tex) / 1024 ))

awk -v m="$merge_ns" -v p="$plain_ns" -v runs="$runs" -v peak="$peak_kb" -v tex="$texture_kb" 'BEGIN {
  printf "runs: %d each, median\n", runs
  printf "quellgard-font-merge: %.1f ms\n", m / 1e6
  printf "cat + sync:           %.1f ms\n", p / 1e6
  printf "ratio:                %.2f (target at most 1.30)\n", m / p
  printf "peak memory:          %d KiB = %.2f x the kanji texture (target under 2.50)\n", peak, peak / tex
}'
