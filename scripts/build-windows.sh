#!/usr/bin/env bash
# Cross-builds both programs for 64-bit Windows with mingw-w64 into build-windows/, and packs
# build-windows/quellgard-font-convertor-VERSION-windows-x86_64.zip.
#   scripts/build-windows.sh [--with-test-sessions]
# --with-test-sessions also makes, while the programs build, the Wine prefixes of the tests'
# sessions that are not there yet (tests/machinery/wine_session.sh prepare): about 15 s each when
# new, which the tests would otherwise wait for at their start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build windows
# Optimised as the Linux build, but without debugging information: the zip's programs have it
# stripped anyway, and under Wine a program without it starts about a quarter faster, which the
# tests' thousands of program starts add up.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
preparing=()
if [ "${1:-}" = --with-test-sessions ]; then
  session_count() { sed -n "s/^$1:STRING=//p" build-windows/CMakeCache.txt; }
  prepare=(bash tests/machinery/wine_session.sh "$PWD/build-windows" prepare)
  "${prepare[@]}" "$(session_count QUELLGARD_WINE_SESSIONS)" &
  preparing+=($!)
  QUELLGARD_WINE_LOCALE=ja_JP.UTF-8 "${prepare[@]}" "$(session_count QUELLGARD_CODEPAGE_SESSIONS)" &
  preparing+=($!)
fi
cmake --build build-windows --parallel "$(nproc)"
cmake --build build-windows --target windows_zip
for pid in "${preparing[@]}"; do wait "$pid"; done
