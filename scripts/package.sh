#!/usr/bin/env bash
# Installs what is missing, builds the programs (without the tests), and makes the Debian
# package with CPack in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build package
scripts/build.sh -DBUILD_TESTING=OFF
cpack --config build/CPackConfig.cmake -B build/package
ls build/package/*.deb
