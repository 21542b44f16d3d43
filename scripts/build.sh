#!/usr/bin/env bash
# Configures and builds the project into build/, with its tests unless told otherwise: further
# arguments go to CMake (scripts/run.sh gives -DBUILD_TESTING=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
cmake --build build --parallel "$(nproc)"
