#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, with what does not depend on each other
# side by side, in three lanes of phases:
#   linux        build/: the build, then its tests
#   windows      build-windows/: the cross build, then its tests under Wine, spread over the Wine
#                sessions that its ctest starts (tests/machinery/wine_session.sh)
#   fuzz         once the Windows build is done: the saved fuzz findings, then about a minute of
#                new inputs
# The tests make their folders in memory where they can (scripts/test-folders.sh). The Linux
# tests under ASan and UBSan (scripts/test-sanitized.sh) do not fit beside these lanes, and run
# after them in CI (.ci/run). The fuzz lane runs at a lower priority: the Windows lane is the
# longest. Each phase writes its output to build-logs/PHASE.log; the run prints each phase's time
# at the end, the count of program starts that Wine failed and the tests' runner tried again, and
# the log of every phase that failed. A phase that fails fails the run, and ends its lane.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly logs=$PWD/build-logs
readonly jobs=$(nproc)
# What every test of the Windows build's runner writes to its error output when it tries a start
# again (tests/machinery/process_start.h).
readonly start_retry_note="process runner: start tried again: "

scripts/install-deps.sh build package test windows clang libclang-rt-14-dev
rm -rf "$logs"
mkdir -p "$logs"
run_started=$EPOCHREALTIME

# phase NAME COMMAND...: runs it with its output in its log, and records its status and times.
phase() {
  local name=$1 started status=0
  shift
  started=$EPOCHREALTIME
  echo "-- $name started"
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  echo "$status $started $EPOCHREALTIME" >"$logs/$name.result"
  if [ "$status" = 0 ]; then echo "-- $name passed"; else echo "-- $name FAILED (status $status)"; fi
  return "$status"
}

source scripts/test-folders.sh
make_test_folders

linux_tests() { in_test_folder linux ctest --test-dir build --output-on-failure --parallel "$jobs"; }
# Every test's output kept whole in Testing/Temporary/LastTest.log, where the start retries are
# counted.
windows_tests() {
  in_test_folder windows ctest --test-dir build-windows --output-on-failure --parallel "$jobs" \
    --resource-spec-file "$PWD/build-windows/wine-sessions.json" --test-output-size-passed 1048576
}

# The fuzz targets are built once the Windows build is done: built beside it, they would slow the
# Windows lane, the longest.
windows_lane() {
  phase windows-build scripts/build-windows.sh --with-test-sessions || return
  (phase fuzz nice -n 10 scripts/fuzz.sh --seconds 60) &
  local status=0
  phase windows-tests windows_tests || status=$?
  wait
  return "$status"
}

(phase linux-build scripts/build.sh && phase linux-tests linux_tests) &
windows_lane &
wait || true

seconds() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.0f", to - from }'; }
failed=()
not_run=()
echo
echo "phase               status     time"
for name in linux-build linux-tests windows-build windows-tests fuzz; do
  if [ ! -e "$logs/$name.result" ]; then
    # An earlier phase of its lane failed.
    printf '%-19s %-10s\n' "$name" "not run"
    not_run+=("$name")
    continue
  fi
  read -r status started ended <"$logs/$name.result"
  result=passed
  if [ "$status" != 0 ]; then
    result=failed
    failed+=("$name")
  fi
  printf '%-19s %-10s %4s s\n' "$name" "$result" "$(seconds "$started" "$ended")"
done
printf '%-19s %-10s %4s s\n' "whole run" "" "$(seconds "$run_started" "$EPOCHREALTIME")"
echo "(after the installs)"
linux_folder=$(folder_for linux)
windows_folder=$(folder_for windows)
echo "Test folders: Linux in ${linux_folder:-the temp folder}, Windows in ${windows_folder:-the temp folder of each Wine prefix}"

retries=build-windows/Testing/Temporary/LastTest.log
if [ -e "$logs/windows-tests.result" ] && [ -e "$retries" ]; then
  echo "Wine start retries: $(grep -c -F "$start_retry_note" "$retries" || true)"
  grep -F "$start_retry_note" "$retries" || true
fi

for name in "${failed[@]}"; do
  echo
  echo "==== $name failed: the end of $logs/$name.log"
  tail -n 200 "$logs/$name.log"
done
if [ ${#failed[@]} -gt 0 ] || [ ${#not_run[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}${not_run[*]:+; not run: ${not_run[*]}}" >&2
  exit 1
fi
