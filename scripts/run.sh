#!/usr/bin/env bash
# Installs what is missing, builds, and runs quellgard-font-merge with the given arguments
# (--help when there are none).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
[ $# -gt 0 ] || set -- --help
exec build/tools/quellgard-font-merge/quellgard-font-merge "$@"
