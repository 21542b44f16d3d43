#!/usr/bin/env bash
# Makes the inspector's pictures in docs/ from the sample pairs, whose glyphs are drawn from the
# system's Japanese font: the glyph sheet of their merged pair, and the normal pair's boxes with
# their labels at twice the size, over a dark background as a viewer shows transparency (the
# glyphs are white, in the alpha channel, as game atlases hold them).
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
"$inspect" --boxes "$work/boxes.png" --labels --scale 2 "$work/normal.fnt" >/dev/null
/usr/bin/python3 - "$work/boxes.png" docs/inspect-boxes.png <<'PYTHON'
import sys
from PIL import Image
boxes = Image.open(sys.argv[1])
shown = Image.new("RGBA", boxes.size, (0x30, 0x30, 0x30, 0xFF))
shown.alpha_composite(boxes)
shown.convert("RGB").save(sys.argv[2], optimize=True)
PYTHON
