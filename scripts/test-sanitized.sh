#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# and runs every test there. The first report fails its test. The tests make their folders in
# memory where they can (scripts/test-folders.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test-folders.sh
scripts/install-deps.sh build test
cmake -S . -B build-sanitize -DQUELLGARD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1
make_test_folders
in_test_folder linux ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)"
