#!/usr/bin/env bash
# Times the editor and the inspector on a 2048 x 2048 pair (the kanji sample pair) against the
# least work that gives the same bytes, in paired rounds (bench/edit_timing.py says how):
#   quellgard-font-edit --png    an edited picture of the texture taken back in place, against PIL
#                                decoding it and writing the raw texture, flushed and renamed;
#   quellgard-font-edit --table  an edited glyph table taken back in place, against Python's csv
#                                module and struct doing the same edit of the font;
#   quellgard-font-inspect       the summary, against cat of the font and its texture;
# and prints the medians and ranges of the times and of the per-round ratios, and each program's
# peak memory (/usr/bin/time -v). Every output is checked byte for byte against the reference's.
#
# Usage: bench/edit_and_inspect.sh [--in FOLDER] [RUNS]   (FOLDER: where the files go, by
# default build/; /dev/shm, say, for tmpfs; RUNS: paired rounds, 21 by default)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
place=$PWD/build
if [ "${1:-}" = --in ]; then
  place=$(realpath "$2")
  shift 2
fi
runs=${1:-21}
scripts/install-deps.sh build test
scripts/build.sh >/dev/null

# Debian's own interpreter, which has PIL (python3-pil), whatever else is first on PATH.
python=/usr/bin/python3
repository=$PWD
tools=$PWD/build/tools
edit=$tools/quellgard-font-edit/quellgard-font-edit
inspect=$tools/quellgard-font-inspect/quellgard-font-inspect
work=$(mktemp -d -p "$place" quellgard-edit-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pristine" "$work/tool" "$work/reference"
cd "$work/pristine"
"$tools/quellgard-sample-pairs/quellgard-sample-pairs" . >/dev/null
file_system=$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null | tail -n 1 || true)
[ -n "$file_system" ] || file_system=$(stat -f -c %T "$work")

# The edits, as a user makes them: glyphs redrawn half transparent over a band of the picture,
# saved by PIL; twenty entries moved by a pixel in a spreadsheet that dropped the cell columns.
"$tools/quellgard-font-merge/quellgard-font-merge" --tex2png kanji.tex kanji.png >/dev/null
"$inspect" --table kanji.fnt >kanji.csv
"$python" - <<'EOF'
import csv
from PIL import Image, ImageDraw

with Image.open("kanji.png") as picture:
    edited = picture.copy()
ImageDraw.Draw(edited).rectangle((100, 300, 1900, 420), fill=(255, 64, 32, 128))
edited.save("edited.png")

with open("kanji.csv", newline="") as table:
    rows = [row[:10] for row in csv.reader(table)]
for row in rows[1:21]:
    row[1] = repr(float(row[1]) + 1 / 2048)
with open("edited.csv", "w", newline="") as table:
    csv.writer(table, lineterminator="\n").writerows(rows)
EOF
echo "folder: $work ($file_system)"
status=0
"$python" "$repository/bench/edit_timing.py" "$edit" "$inspect" "$work" "$runs" || status=$?

peak() {
  cp kanji.fnt kanji.tex "$work/tool/"
  (cd "$work/tool" && /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
}
echo "  peak memory (the texture alone is 16384 KiB):"
echo "    quellgard-font-edit --png            $(peak "$edit" --png ../pristine/edited.png kanji.fnt) KiB"
echo "    quellgard-font-edit --table          $(peak "$edit" --table ../pristine/edited.csv kanji.fnt) KiB"
echo "    quellgard-font-inspect (summary)     $(peak "$inspect" kanji.fnt) KiB"
echo "    quellgard-font-inspect --table       $(peak "$inspect" --table kanji.fnt) KiB"
echo "    quellgard-font-inspect --compare     $(peak "$inspect" --compare ../pristine/normal.fnt kanji.fnt) KiB"
exit "$status"
