#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build's, the fuzz minute, then
# the Windows build's under Wine (its ctest starts the Wine sessions it needs as fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The saved fuzz findings, then about a minute of new inputs.
scripts/fuzz.sh --seconds 60
scripts/build-windows.sh
# Two jobs at a time: Wine's start-up races more.
ctest --test-dir build-windows --output-on-failure --parallel 2
