#!/usr/bin/env bash
# Makes the inspector's pictures in docs/ from the sample pairs, whose glyphs are drawn from the
# system's Japanese font: the glyph sheet of their merged pair, and the normal pair's boxes with
# their labels at twice the size (both over the checkerboard, on which the glyphs, white in the
# alpha channel as game atlases hold them, show).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/quellgard-sample-pairs/quellgard-sample-pairs "$work"
(cd "$work" && "$OLDPWD/build/tools/quellgard-font-merge/quellgard-font-merge" --quiet normal.fnt kanji.fnt)
inspect=build/tools/quellgard-font-inspect/quellgard-font-inspect
"$inspect" --glyphs docs/inspect-glyphs.png "$work/JaUser_Runic_Glyph_Regular.fnt" >/dev/null
"$inspect" --boxes docs/inspect-boxes.png --labels --scale 2 "$work/normal.fnt" >/dev/null
