#!/usr/bin/env bash
# Unpacks the Windows zip as a user would and checks that it stands alone: the four programs,
# README.txt with CR LF line ends and a byte-order mark (and no README of the source tree), and every file that the
# README names; and that its programs have no fault seam: no name of its variable, and a plan in
# the environment changes nothing of the README's first merge, run under EMULATOR.
# Usage: windows_zip_test.sh ZIP EMULATOR
set -euo pipefail
zip=$(realpath "$1") emulator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cmake -E tar xf "$zip")
for file in README.txt quellgard-font-convertor.exe quellgard-font-merge.exe quellgard-font-inspect.exe \
            quellgard-sample-pairs.exe; do
  [ -f "$work/$file" ] || { echo "the zip holds no $file:"; (cd "$work" && find . -type f); exit 1; }
done
[ ! -e "$work/README.md" ] || { echo "the zip holds the source tree's README.md"; exit 1; }
if grep -nv $'\r$' "$work/README.txt" | head -n 3 | grep .; then
  echo "README.txt has lines that do not end in CR LF"
  exit 1
fi
if [ "$(head -c 3 "$work/README.txt" | od -An -t x1 | tr -d ' ')" != efbbbf ]; then
  echo "README.txt does not begin with the UTF-8 byte-order mark"
  exit 1
fi
bash "$(dirname "$0")/shipped_links.sh" "$work"

if grep -l QUELLGARD_WRITE_FAULTS "$work"/*.exe; then
  echo "the zip's programs above hold the fault seam's variable"
  exit 1
fi
# The unpacked programs by their Windows paths: a bare name would find the build's own beside the
# emulator's starter first.
unpacked() { printf 'Z:%s' "${work//\//\\}\\$1"; }
(cd "$work" && "$emulator" "$(unpacked quellgard-sample-pairs.exe)" samples >/dev/null)
merged=$(cd "$work" && QUELLGARD_WRITE_FAULTS=die=1 "$emulator" "$(unpacked quellgard-font-merge.exe)" samples/normal.fnt \
  samples/kanji.fnt) || { echo "the zip's merge ended with status $? under a planned death"; exit 1; }
grep -q "^Wrote the font .*JaUser_Runic_Glyph_Regular.fnt and the texture " <<<"$merged" ||
  { echo "the zip's merge under a planned death printed: $merged"; exit 1; }
[ -s "$work/JaUser_Runic_Glyph_Regular.fnt" ] && [ -s "$work/JaUser_Runic_Glyph_Regular_0_Lod_A.tex" ] ||
  { echo "the zip's merge wrote no pair:"; (cd "$work" && find . -type f); exit 1; }
