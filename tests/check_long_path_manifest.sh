#!/usr/bin/env bash
# Checks that a Windows program's application manifest declares it long-path aware, so that
# Windows 10 and later hand it names of 260 characters and more where the system allows them.
#
#   check_long_path_manifest.sh PROGRAM
set -euo pipefail
manifest=$(wrestool --extract --raw --type=24 "$1")
if grep -q "<longPathAware[^>]*>true</longPathAware>" <<<"$manifest"; then
  echo "ok: $1 is long-path aware"
else
  echo "MISSING: longPathAware in the manifest of $1"
  exit 1
fi
