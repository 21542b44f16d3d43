#!/usr/bin/env bash
# Installs what the window needs when missing (the build group alone: no test tools), builds
# the programs without the tests, and opens the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh -DBUILD_TESTING=OFF
exec build/window/qt/quellgard-font-convertor
