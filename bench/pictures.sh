#!/usr/bin/env bash
# Times quellgard-font-merge --tex2png of a 2048 x 2048 glyph atlas against PIL's Image.save of
# the same pixels as a PNG, in paired rounds, and checks that the tool's picture holds exactly the
# texture's pixels. The atlas is made here with PIL: kanji from the IPA Gothic font, tightly
# packed, white with their antialiasing in the alpha channel, as a game's glyph atlas holds them.
#
# Usage: bench/pictures.sh [--in FOLDER] [RUNS]   (FOLDER: where the files go, by default build/;
# RUNS: paired rounds, 21 by default)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
place=$PWD/build
if [ "${1:-}" = --in ]; then
  place=$(realpath "$2")
  shift 2
fi
runs=${1:-21}
scripts/install-deps.sh
scripts/build.sh >/dev/null

# Debian's own interpreter, which has PIL (python3-pil), whatever else is first on PATH.
python=/usr/bin/python3
work=$(mktemp -d -p "$place" quellgard-pictures.XXXXXX)
trap 'rm -rf "$work"' EXIT
tool=$PWD/build/tools/quellgard-font-merge/quellgard-font-merge
status=0
"$python" bench/picture_timing.py "$tool" "$work" "$runs" || status=$?
peak=$(cd "$work" && /usr/bin/time -v "$tool" --tex2png atlas.tex peak.png 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident/ {print $2}')
echo "  peak memory of the tool: $peak KiB (the texture alone is 16384 KiB)"
exit "$status"
