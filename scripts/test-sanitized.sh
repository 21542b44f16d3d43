#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# and runs every test there. The first report fails its test.
#   scripts/test-sanitized.sh [build | tests]   one of the two steps; with none, both
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
case $step in
  all | build)
    scripts/install-deps.sh build test
    cmake -S . -B build-sanitize -DQUELLGARD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-sanitize --parallel "$(nproc)"
    ;;&
  all | tests)
    export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
    export UBSAN_OPTIONS=print_stacktrace=1
    ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)"
    ;;
  build) ;;
  *)
    echo "usage: scripts/test-sanitized.sh [build | tests]" >&2
    exit 2
    ;;
esac
