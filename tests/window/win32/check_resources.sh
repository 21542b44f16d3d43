#!/usr/bin/env bash
# Checks the resources that the window's executable carries: the program's icon in the sizes
# Windows shows, version information with the project's version, and the application manifest
# (Common Controls 6, per-monitor DPI awareness with the older setting beside it).
#
#   check_resources.sh PROGRAM VERSION
set -euo pipefail
program=$1
version=$2
failed=0
expect() {
  if eval "$2"; then echo "ok: $1"; else echo "MISSING: $1"; failed=1; fi
}

manifest=$(wrestool --extract --raw --type=24 "$program")
expect "manifest asks for Common Controls 6" \
  'grep -q "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"" <<<"$manifest"'
expect "manifest asks for PerMonitorV2" 'grep -q "<dpiAwareness[^>]*>PerMonitorV2" <<<"$manifest"'
expect "manifest keeps <dpiAware> for older Windows" 'grep -q "<dpiAware[^>]*>true/pm</dpiAware>" <<<"$manifest"'

# The version resource's texts, one a line: each key, then its value.
strings=$(wrestool --extract --raw --type=16 "$program" | iconv -f UTF-16LE -t UTF-8 2>/dev/null |
  tr -c '[:print:]' '\n' | grep -v '^$')
value_of() { grep -A1 -x "$1" <<<"$strings" | tail -n 1; }
expect "file version $version" '[ "$(value_of FileVersion)" = "$version" ]'
expect "product version $version" '[ "$(value_of ProductVersion)" = "$version" ]'
expect "original file name" 'grep -qx "quellgard-font-convertor.exe" <<<"$strings"'

icon=$(mktemp)
trap 'rm -f "$icon"' EXIT
wrestool --extract --type=group_icon "$program" >"$icon"
sizes=$(icotool --list "$icon")
for size in 16 32 48 256; do
  expect "icon of $size pixels" 'grep -q -- "--width=$size --height=$size --bit-depth=32" <<<"$sizes"'
done
exit "$failed"
