#!/usr/bin/env bash
# Unpacks the Windows zip as a user would and checks that it stands alone: the four programs,
# README.txt with CR LF line ends and a byte-order mark (and no README of the source tree), and every file that the
# README names. Usage: windows_zip_test.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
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
