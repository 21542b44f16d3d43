#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, with what does not depend on each other
# side by side, in four lanes of phases:
#   linux        build/: the build, then its tests
#   windows      build-windows/: the cross build, then its tests under Wine, spread over the Wine
#                sessions that its ctest starts (tests/win32/wine_session.sh)
#   fuzz         once the Windows build is done: the saved fuzz findings, then about a minute of
#                new inputs
#   sanitized    build-sanitize/: the build with ASan and UBSan, then the Linux tests there
#                (scripts/test-sanitized.sh)
# The fuzz and sanitized lanes run at a lower priority: the Windows lane is the longest. Each
# phase writes its output to build-logs/PHASE.log; the run prints each phase's time at the end,
# the count of program starts that Wine failed and the tests' runner tried again, and the log of
# every phase that failed. A phase that fails fails the run, and ends its lane.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly logs=$PWD/build-logs
readonly jobs=$(nproc)
# What every test of the Windows build's runner writes to its error output when it tries a start
# again (tests/process_runner.h).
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

# The tests' folders in memory (tmpfs) where it has room: their many small writes and flushes
# otherwise queue on the disk, and the tests wait. Each lane's only where the folder takes what
# its tests use: under Wine the extended attributes in which Wine keeps the files' hidden and
# system flags (tmpfs since Linux 6.6), for the Linux tests ACLs and, as root, append-only files.
# Elsewhere the system's temp folder.
readonly memory_folder=/dev/shm memory_room_kib=$((4 * 1024 * 1024))
takes_what_linux_tests_need() {
  local probe=$1/probe status=0
  : >"$probe"
  setfacl -m "u:$(id -u):r" "$probe" 2>/dev/null || status=1
  # Only root makes append-only files.
  if [ "$(id -u)" = 0 ] && ! { chattr +a "$probe" 2>/dev/null && chattr -a "$probe"; }; then status=1; fi
  rm -f "$probe"
  return "$status"
}
test_folders=
if [ "$(stat -f -c %T "$memory_folder" 2>/dev/null)" = tmpfs ] && [ -w "$memory_folder" ] &&
  [ "$(df -Pk "$memory_folder" | awk 'NR == 2 { print $4 }')" -ge "$memory_room_kib" ]; then
  test_folders=$(mktemp -d "$memory_folder/quellgard-tests.XXXXXX")
  trap 'rm -rf "$test_folders"' EXIT
  # As /tmp: the tests that run as another user make their folders there too.
  chmod 1777 "$test_folders"
  mkdir "$test_folders/linux" "$test_folders/windows"
  chmod 1777 "$test_folders/linux"
  takes_what_linux_tests_need "$test_folders/linux" || rmdir "$test_folders/linux"
  setfattr -n user.quellgard -v 1 "$test_folders/windows" 2>/dev/null || rmdir "$test_folders/windows"
fi
# folder_for LANE: where that lane's tests make their folders, or nothing for the system's own.
folder_for() { [ -z "$test_folders" ] || [ ! -d "$test_folders/$1" ] || echo "$test_folders/$1"; }

# in_linux_test_folder COMMAND...: runs it with the Linux tests' folders where folder_for puts them.
in_linux_test_folder() {
  local folder
  folder=$(folder_for linux)
  TMPDIR=${folder:-${TMPDIR:-/tmp}} "$@"
}
linux_tests() { in_linux_test_folder ctest --test-dir build --output-on-failure --parallel "$jobs"; }
# Every test's output kept whole in Testing/Temporary/LastTest.log, where the start retries are
# counted.
windows_tests() {
  QUELLGARD_WINE_TEMP=$(folder_for windows) ctest --test-dir build-windows --output-on-failure --parallel "$jobs" \
    --resource-spec-file "$PWD/build-windows/wine-sessions.json" --test-output-size-passed 1048576
}

# The fuzz targets are built once the Windows build is done: built beside it, they would slow the
# Windows lane, the longest.
windows_lane() {
  phase windows-build scripts/build-windows.sh || return
  (phase fuzz nice -n 10 scripts/fuzz.sh --seconds 60) &
  local status=0
  phase windows-tests windows_tests || status=$?
  wait
  return "$status"
}

(phase linux-build scripts/build.sh && phase linux-tests linux_tests) &
windows_lane &
(phase sanitized-build nice -n 10 scripts/test-sanitized.sh build &&
  phase sanitized-tests in_linux_test_folder nice -n 10 scripts/test-sanitized.sh tests) &
wait || true

seconds() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.0f", to - from }'; }
failed=()
not_run=()
echo
echo "phase               status     time"
for name in linux-build linux-tests windows-build windows-tests fuzz sanitized-build sanitized-tests; do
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
