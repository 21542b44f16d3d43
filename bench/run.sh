#!/usr/bin/env bash
# Times whole quellgard-font-merge runs against baselines that do the same reads and writes with
# the same flush to the disk, in two settings:
#   new files       the outputs do not exist yet;
#   existing files  the outputs exist and are replaced, as when the tool runs again (the old
#                   files' blocks are freed);
# the baselines, each one process started as the tool is (the same shell function starts each
# run; a baseline made of several programs would pay for each start, a few milliseconds of a
# run of twenty):
#   copy + flush    bench/copy_and_flush.cpp, what cat and sync did before: the normal texture
#                   and the kanji font read, the kanji texture and the normal font copied into the
#                   two outputs in the kernel, each output flushed; no temporary, no rename, no
#                   flush of the folder, so it is the floor of the copying, not a safe replacement;
#   least work      bench/least_work_merge.c, the least a safe merge must do, in C and linked to
#                   the C library alone: the kanji texture copied into a temporary in the kernel,
#                   the 256 pasted rows written over the copy, the font written to a temporary,
#                   both flushed, both renamed, the folder flushed once;
#   in-memory       bench/plain_merge.cpp, the plain merge: every input read whole into memory,
#                   pasted and rescaled there, each output written to a temporary file, flushed
#                   and renamed over the old one (existing files).
# All seven run in paired rounds, each round in another order; the ratios of the tool to each
# baseline are taken per round and their median and range printed. Kanji textures of 2048,
# 4096 and 8192 rows (16, 32 and 64 MiB) give the growth per MiB. Every output of every timed run
# is checked byte for byte against what the file layouts say it must hold, computed here without
# the tool. Peak memory comes from /usr/bin/time -v. By default it runs twice: in build/ (the
# disk's file system) and in /dev/shm where that is tmpfs.
#
# Usage: bench/run.sh [--in FOLDER]... [RUNS]   (FOLDER: where the files go, each in turn;
# RUNS: rounds per texture size, 21 by default)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD
bench=$PWD/bench
arguments=("$@")
places=()
while [ "${1:-}" = --in ]; do
  places+=("$(realpath "$2")")
  shift 2
done
if [ ${#places[@]} -eq 0 ]; then
  places=("$PWD/build")
  [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ] && places+=(/dev/shm)
fi
runs=${1:-21}
scripts/install-deps.sh build test
scripts/build.sh >/dev/null

tool=$PWD/build/tools/quellgard-font-merge/quellgard-font-merge
plain_merge=$PWD/build/bench/plain-merge
least_work_merge=$PWD/build/bench/least-work-merge
copy_and_flush=$PWD/build/bench/copy-and-flush
sample_pairs=$PWD/build/tools/quellgard-sample-pairs/quellgard-sample-pairs
work=
trap 'rm -rf "$work"' EXIT
measure() {
  local place=$1
  work=$(mktemp -d -p "$place" quellgard-bench.XXXXXX)
  cd "$work"
  "$sample_pairs" .
  # The file system that holds the folder (the last of several mounted on one place is the one seen).
  file_system=$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null | tail -n 1 || true)
  [ -n "$file_system" ] || file_system=$(stat -f -c %T "$work")

  # The outputs are written as out.fnt and out.tex in one folder, so the font's texture-name field
  # holds "out". The font: the normal font with that field ("out" and zeros over its 256 bytes at
  # 12), the eight coordinates of glyphs 0 ... 253 (4 bytes into each 56-byte entry of the table at
  # 296) divided by 8 as IEEE 754 single precision does it, and glyphs 254 and 255 from the kanji
  # font. Written out as octal escapes for printf.
  bytes() { od -An -v -t u1 -w1 "$1"; }
  expected_font_escapes() {
    awk -v name=out '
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
  printf "$(expected_font_escapes)" >expected.fnt

  # The texture: the kanji texture with each of the normal texture's 256 rows (1024 bytes) pasted
  # at the start of the same row of the kanji texture (8192 bytes a row), after both 8-byte headers.
  expected_texture() {
    cp kanji.tex expected.tex
    local row
    for row in $(seq 0 255); do
      dd if=normal.tex of=expected.tex bs=1024 count=1 iflag=skip_bytes oflag=seek_bytes conv=notrunc \
        skip=$((8 + row * 1024)) seek=$((8 + row * 8192)) status=none
    done
  }

  # One folder for each size: the four inputs (a taller kanji texture repeats the sample's rows)
  # and one folder of outputs for each of the seven runs.
  sizes=(2048 4096 8192)
  variants=(tool-new tool-existing copy-new copy-existing least-new least-existing in-memory)
  for rows in "${sizes[@]}"; do
    mkdir "$rows"
    cp normal.fnt normal.tex kanji.fnt "$rows/"
    {
      cat kanji.tex
      for _ in $(seq 2 $((rows / 2048))); do tail -c +9 kanji.tex; done
    } >"$rows/kanji.tex"
    (cd "$rows" && expected_texture && cp ../expected.fnt . && mkdir "${variants[@]}")
  done

  # A kanji texture taller than 2048 rows is a finding that the tool warns of on stderr, run after
  # run: the warnings go into the size's folder, out of the way of the table.
  merge_into() { "$tool" --quiet --out-fnt "$1/out.fnt" --out-tex "$1/out.tex" normal.fnt kanji.fnt 2>>warnings.txt; }
  copy_into() { "$copy_and_flush" normal.fnt normal.tex kanji.fnt kanji.tex "$1/out.fnt" "$1/out.tex"; }
  least_work_into() { "$least_work_merge" normal.fnt normal.tex kanji.fnt kanji.tex "$1/out.fnt" "$1/out.tex" out; }
  run_tool-new() { merge_into tool-new; }
  run_tool-existing() { merge_into tool-existing; }
  run_copy-new() { copy_into copy-new; }
  run_copy-existing() { copy_into copy-existing; }
  run_least-new() { least_work_into least-new; }
  run_least-existing() { least_work_into least-existing; }
  run_in-memory() { "$plain_merge" normal.fnt normal.tex kanji.fnt kanji.tex in-memory/out.fnt in-memory/out.tex out; }

  # Before each round, one byte of each old output is made wrong, so that a run that writes
  # nothing cannot pass, and the new-file runs get no file at all.
  spoil() {
    local byte
    byte=$(od -An -t u1 -j "$2" -N 1 "$1")
    printf "\\$(printf %03o $((255 - byte)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
  }
  prepare() {
    local folder
    for folder in tool-existing copy-existing least-existing in-memory; do
      spoil "$folder/out.fnt" 12
      spoil "$folder/out.tex" 8
    done
    for folder in tool-new copy-new least-new; do rm -f "$folder/out.fnt" "$folder/out.tex"; done
  }
  check_merged() {
    cmp -s "$1/out.tex" expected.tex && cmp -s "$1/out.fnt" expected.fnt || { echo "$2: $1 wrote a wrong output" >&2; exit 1; }
  }
  check_copied() {
    cmp -s "$1/out.tex" kanji.tex && cmp -s "$1/out.fnt" normal.fnt || { echo "$2: $1 wrote a wrong output" >&2; exit 1; }
  }
  check() {
    local folder
    for folder in tool-new tool-existing least-new least-existing in-memory; do check_merged "$folder" "$1"; done
    check_copied copy-new "$1"
    check_copied copy-existing "$1"
  }
  microseconds() {
    local start=$EPOCHREALTIME end
    "$@"
    end=$EPOCHREALTIME
    echo $((${end/./} - ${start/./}))
  }

  # Each round runs all five at every size, so that the growth per MiB is paired too.
  checked=0
  for rows in "${sizes[@]}"; do
    (cd "$rows" && for variant in "${variants[@]}"; do "run_$variant"; done && check "$rows rows, first run")
    for variant in "${variants[@]}"; do : >"$rows/$variant.times"; done
  done
  for round in $(seq "$runs"); do
    for rows in "${sizes[@]}"; do
      cd "$work/$rows"
      prepare
      for turn in "${!variants[@]}"; do
        variant=${variants[$(((round + turn) % ${#variants[@]}))]}
        microseconds "run_$variant" >>"$variant.times"
      done
      check "$rows rows, round $round"
      checked=$((checked + 2 * ${#variants[@]}))
    done
  done
  for rows in "${sizes[@]}"; do
    cd "$work/$rows"
    prepare
    /usr/bin/time -v "$tool" --quiet --out-fnt tool-existing/out.fnt --out-tex tool-existing/out.tex normal.fnt kanji.fnt \
      2>&1 | awk -F': ' '/Maximum resident set size/ {print $2}' >peak.kib
    check_merged tool-existing "$rows rows, the run measured for memory"
  done

  # Per size: the median and range of each run (ms) and of the tool's ratio to each baseline of
  # its setting, per round. Per round, the least-squares slope over the sizes of each run (ms per
  # MiB of kanji texture), and the tool's ratio to its baseline's.
  cd "$work"
  for rows in "${sizes[@]}"; do
    (cd "$rows" && paste "${variants[@]/%/.times}") |
      sed "s/^/$rows $(stat -c %s "$rows/kanji.tex") $(cat "$rows/peak.kib") /"
  done | awk -v runs="$runs" -v nvariants="${#variants[@]}" -v fs="$file_system" -v where="$work" -v checked="$checked" -f "$bench/statistics.awk" -f <(cat <<'SUMMARY'
    function slope(v, c,    s, sx, sy, sxx, sxy) {
      sx = sy = sxx = sxy = 0
      for (s = 1; s <= nsizes; s++) { sx += mib[s]; sy += t[s, v, c]; sxx += mib[s] ^ 2; sxy += mib[s] * t[s, v, c] }
      return (nsizes * sxy - sx * sy) / (nsizes * sxx - sx ^ 2)
    }
    {
      if (!($1 in index_of)) { index_of[$1] = ++nsizes; rows[nsizes] = $1; mib[nsizes] = $2 / 1048576; peak[nsizes] = $3 }
      s = index_of[$1]; c = ++count[s]
      for (v = 1; v <= nvariants; v++) t[s, v, c] = $(3 + v) / 1000
    }
    END {
      name[1] = "tool, new files"; name[2] = "tool, existing files"; name[3] = "copy + flush, new files"
      name[4] = "copy + flush, existing files"; name[5] = "least work, new files"
      name[6] = "least work, existing files"; name[7] = "in-memory merge, existing files"
      # The pairs compared: the tool and the baseline that writes the same way.
      pairs = 5
      tool_of[1] = 1; base_of[1] = 5; label[1] = "new files: tool / least work"
      tool_of[2] = 2; base_of[2] = 6; label[2] = "existing files: tool / least work"
      tool_of[3] = 1; base_of[3] = 3; label[3] = "new files: tool / copy + flush"
      tool_of[4] = 2; base_of[4] = 4; label[4] = "existing files: tool / copy + flush"
      tool_of[5] = 2; base_of[5] = 7; label[5] = "existing files: tool / in-memory merge"
      printf "quellgard-font-merge against the least work of a merge, copy + flush, and a plain in-memory merge\n"
      printf "file system: %s (%s)\n", fs, where
      printf "%d paired rounds; whole runs, each one process, outputs flushed to the disk\n", runs
      for (s = 1; s <= nsizes; s++) {
        printf "\n2048 x %d kanji texture (%.0f MiB)              median       min       max\n", rows[s], mib[s]
        for (v = 1; v <= nvariants; v++) {
          for (c = 1; c <= runs; c++) list[c] = t[s, v, c]
          printf "  %-42s %7.1f ms %7.1f ms %7.1f ms\n", name[v], median(list, runs), minimum(list, runs), maximum(list, runs)
        }
        for (p = 1; p <= pairs; p++) {
          for (c = 1; c <= runs; c++) list[c] = t[s, tool_of[p], c] / t[s, base_of[p], c]
          ratio[s, p] = median(list, runs)
          printf "  %-42s %7.2f    %7.2f    %7.2f\n", label[p], ratio[s, p], minimum(list, runs), maximum(list, runs)
        }
        printf "  %-42s %7d KiB\n", "peak memory of the tool", peak[s]
      }
      printf "\ngrowth per MiB of kanji texture, over %d sizes        median       min       max\n", nsizes
      for (v = 1; v <= nvariants; v++) {
        for (c = 1; c <= runs; c++) { g[v, c] = slope(v, c); list[c] = g[v, c] }
        printf "  %-42s %7.3f ms %7.3f ms %7.3f ms\n", name[v], median(list, runs), minimum(list, runs), maximum(list, runs)
      }
      for (p = 1; p <= 4; p++) {
        for (c = 1; c <= runs; c++) list[c] = g[tool_of[p], c] / g[base_of[p], c]
        growth[p] = median(list, runs)
        printf "  %-42s %7.2f    %7.2f    %7.2f\n", label[p], growth[p], minimum(list, runs), maximum(list, runs)
      }
      printf "\nevery timed output checked byte for byte: %d files\n", checked
      printf "\ntargets (medians of the paired ratios; 2048 x 2048 for time and memory)\n"
      missed = ""
      for (p = 1; p <= 2; p++) {
        printf "  %-52s %5.2f  at most 1.05\n", label[p], ratio[1, p]
        if (ratio[1, p] > 1.05) missed = missed ", " label[p]
      }
      for (p = 3; p <= 4; p++) {
        printf "  %-52s %5.2f  at most 1.10\n", "growth per MiB, " label[p], growth[p]
        if (growth[p] > 1.10) missed = missed ", growth per MiB, " label[p]
      }
      printf "  %-52s %5d KiB  under 8192\n", "peak memory of the tool", peak[1]
      if (peak[1] >= 8192) missed = missed ", memory"
      print missed == "" ? "all targets met" : "targets missed: " substr(missed, 3)
    }
SUMMARY
  )
  cd "$root"
  rm -rf "$work"
}
for place in "${places[@]}"; do
  measure "$place"
  echo
done
# The editor's and the inspector's benchmark, where it is.
if [ -x bench/edit_and_inspect.sh ]; then bench/edit_and_inspect.sh "${arguments[@]}"; fi
