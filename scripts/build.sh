#!/usr/bin/env bash
# Installs what the build needs when missing, then configures and builds the project into build/:
# the command-line programs and the window, with the tests unless told otherwise. Further
# arguments go to CMake (scripts/run.sh and scripts/package.sh give -DBUILD_TESTING=OFF, which
# needs no test packages).
set -euo pipefail
cd "$(dirname "$0")/.."
groups=(build)
[[ " $* " == *" -DBUILD_TESTING=OFF "* ]] || groups+=(test)
scripts/install-deps.sh "${groups[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
cmake --build build --parallel "$(nproc)"
