#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build's, the fuzz minute, then
# the Windows build's under Wine (its ctest starts the Wine sessions it needs as fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build package test windows
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The saved fuzz findings, then about a minute of new inputs.
scripts/fuzz.sh --seconds 60
scripts/build-windows.sh
# Two jobs at a time: Wine's start-up races more. Wine on a loaded machine now and then fails to
# start a program at all (the test fails in milliseconds); a failed test runs again, up to three
# times in all, and fails only when it fails every time.
ctest --test-dir build-windows --output-on-failure --parallel 2 --repeat until-pass:3
