#!/usr/bin/env bash
# Cross-builds both programs for 64-bit Windows with mingw-w64 into build-windows/, and packs
# build-windows/quellgard-font-convertor-VERSION-windows-x86_64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-windows --parallel "$(nproc)"
cmake --build build-windows --target windows_zip
