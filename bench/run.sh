#!/usr/bin/env bash
# Times whole quellgard-font-merge runs on full-size sample pairs (2048 x 2048 kanji texture)
# against the standard tools doing the same reads and writes with the same flush to disk, and
# measures the tool's peak memory. Every run's outputs are checked byte for byte against what
# the file layouts say they must hold, computed here without the tool. Usage: bench/run.sh [RUNS]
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

# What the outputs must hold, computed here from the file layouts without the tool. The texture:
# the kanji texture with each of the normal texture's 256 rows (1024 bytes) pasted at the start
# of the same row of the kanji texture (8192 bytes a row), after both 8-byte headers.
expected_texture() {
  cp kanji.tex expected.tex
  local row
  for row in $(seq 0 255); do
    dd if=normal.tex of=expected.tex bs=1024 count=1 iflag=skip_bytes oflag=seek_bytes conv=notrunc \
      skip=$((8 + row * 1024)) seek=$((8 + row * 8192)) status=none
  done
}
# The font: the normal font with its texture-name field (256 bytes at 12) holding "out" and
# zeros, the eight coordinates of glyphs 0 ... 253 (4 bytes into each 56-byte entry of the table
# at 296) divided by 8 as IEEE 754 single precision does it, and glyphs 254 and 255 copied from
# the kanji font. Written out as octal escapes for printf.
bytes() { od -An -v -t u1 -w1 "$1"; }
expected_font_escapes() {
  awk -v name=out '
    function byte_of(offset) { return font[offset] }
    function word_at(offset) {
      return font[offset] + 256 * font[offset + 1] + 65536 * font[offset + 2] + 16777216 * font[offset + 3]
    }
    function put_word(offset, word,    i) {
      for (i = 0; i < 4; i++) { font[offset + i] = word % 256; word = int(word / 256) }
    }
    # The nearest single-precision value to the one with bits "bits", divided by 8.
    function divided_by_8(bits,    sign, magnitude, exponent, mantissa, significand, shift, kept, rest, half) {
      sign = bits >= 2147483648 ? 2147483648 : 0
      magnitude = bits - sign
      exponent = int(magnitude / 8388608)
      mantissa = magnitude % 8388608
      if (exponent == 255) return bits
      if (exponent > 3) return bits - 3 * 8388608
      # The quotient is subnormal: the significand shifted right, rounded to nearest, ties to even.
      significand = exponent == 0 ? mantissa : mantissa + 8388608
      shift = 2 ^ (4 - (exponent == 0 ? 1 : exponent))
      kept = int(significand / shift)
      rest = significand - kept * shift
      half = shift / 2
      if (rest > half || (rest == half && kept % 2 == 1)) kept++
      return sign + kept
    }
    FNR == 1 { file++ }
    file == 1 { font[FNR - 1] = $1; size = FNR }
    file == 2 { kanji[FNR - 1] = $1 }
    END {
      for (c = 1; c < 128; c++) code[sprintf("%c", c)] = c
      for (i = 0; i < 256; i++) font[12 + i] = i < length(name) ? code[substr(name, i + 1, 1)] : 0
      for (glyph = 0; glyph < 254; glyph++)
        for (j = 0; j < 8; j++) {
          offset = 296 + glyph * 56 + 4 + j * 4
          put_word(offset, divided_by_8(word_at(offset)))
        }
      for (i = 296 + 254 * 56; i < 296 + 256 * 56; i++) font[i] = kanji[i]
      for (i = 0; i < size; i++) printf "\\%03o", font[i]
    }' <(bytes normal.fnt) <(bytes kanji.fnt)
}
expected_texture
printf "$(expected_font_escapes)" >expected.fnt
# Each timed run is checked outside its timing: the outputs byte for byte, and that the pair
# opens again with the tool, finding its texture out.tex. Before each run one byte of each old
# output is made wrong, so that a run that writes nothing cannot pass, while every run still
# replaces existing outputs as the timed runs always did.
spoil() {
  local byte
  byte=$(od -An -t u1 -j "$2" -N 1 "$1")
  printf "\\$(printf %03o $((255 - byte)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
spoil_outputs() { spoil out.fnt 12; spoil out.tex 8; }
check_outputs() {
  cmp out.tex expected.tex && cmp out.fnt expected.fnt || { echo "$1: the outputs are wrong" >&2; exit 1; }
}
check_reopens() {
  "$tool" --out-fnt again.fnt --out-tex again.tex out.fnt kanji.fnt | sed -n 1,6p >reopen.log
  printf 'Loading...\nFileName: out.fnt\nFileSize: %d Bytes\n\nFileTex: out.tex\nFileSize: %d Bytes\n' \
    "$(stat -c %s out.fnt)" "$(stat -c %s out.tex)" | cmp -s - reopen.log ||
    { echo "the output pair does not open again:" >&2; cat reopen.log >&2; exit 1; }
  rm -f again.fnt again.tex
}

merge; plain
check_outputs "first run"
check_reopens
: >merge.times; : >plain.times
for run in $(seq "$runs"); do
  spoil_outputs
  nanoseconds merge >>merge.times
  check_outputs "run $run"
  nanoseconds plain >>plain.times
done
merge_ns=$(median <merge.times)
plain_ns=$(median <plain.times)

spoil_outputs
peak_kb=$(/usr/bin/time -v "$tool" --quiet --out-fnt out.fnt --out-tex out.tex normal.fnt kanji.fnt 2>&1 |
  awk -F': ' '/Maximum resident set size/ {print $2}')
check_outputs "the run measured for memory"
texture_kb=$(( $(stat -c %s kanji.tex) / 1024 ))

awk -v m="$merge_ns" -v p="$plain_ns" -v runs="$runs" -v peak="$peak_kb" -v tex="$texture_kb" 'BEGIN {
  printf "runs: %d each, median\n", runs
  printf "quellgard-font-merge: %.1f ms\n", m / 1e6
  printf "cat + sync:           %.1f ms\n", p / 1e6
  printf "ratio:                %.2f (target at most 1.30)\n", m / p
  printf "peak memory:          %d KiB = %.2f x the kanji texture (target under 2.50)\n", peak, peak / tex
}'
