#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that what a desktop needs is there and runs.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quellgard-font-convertor bin/quellgard-font-merge \
            share/applications/quellgard-font-convertor.desktop \
            share/icons/hicolor/scalable/apps/quellgard-font-convertor.svg \
            share/doc/QuellgardFontConvertor/README.md; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/quellgard-font-convertor.desktop"

"$prefix/bin/quellgard-font-merge" --version | grep -q '^quellgard-font-merge '

# The window runs until it is closed: still running after two seconds means it started.
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$prefix/bin/quellgard-font-convertor" || status=$?
[ "$status" -eq 124 ] || { echo "the window exited with status $status"; exit 1; }
echo "installed and ran from $prefix"
