# Sourced by the test commands (scripts/test.sh, scripts/test-sanitized.sh): where the tests
# make their folders. In memory (tmpfs) where it has room: the tests' many small writes and
# flushes otherwise queue on the disk, and the tests wait for it. Each lane's only where the
# folder takes what its tests use: for the Linux tests ACLs and, as root, append-only files
# (tmpfs since Linux 6.0); under Wine the extended attributes in which Wine keeps the files'
# hidden and system flags (tmpfs since Linux 6.6). Elsewhere the system's temp folder.

readonly memory_folder=/dev/shm memory_room_kib=$((4 * 1024 * 1024))
test_folders=

takes_what_linux_tests_need() {
  local probe=$1/probe status=0
  : >"$probe"
  setfacl -m "u:$(id -u):r" "$probe" 2>/dev/null || status=1
  # Only root makes append-only files.
  if [ "$(id -u)" = 0 ] && ! { chattr +a "$probe" 2>/dev/null && chattr -a "$probe"; }; then status=1; fi
  rm -f "$probe"
  return "$status"
}

# Makes the folders in memory, removed when the shell that sourced this ends.
make_test_folders() {
  [ "$(stat -f -c %T "$memory_folder" 2>/dev/null)" = tmpfs ] && [ -w "$memory_folder" ] &&
    [ "$(df -Pk "$memory_folder" | awk 'NR == 2 { print $4 }')" -ge "$memory_room_kib" ] || return 0
  test_folders=$(mktemp -d "$memory_folder/quellgard-tests.XXXXXX")
  trap 'rm -rf "$test_folders"' EXIT
  # As /tmp: the tests that run as another user make their folders there too.
  chmod 1777 "$test_folders"
  mkdir "$test_folders/linux" "$test_folders/windows"
  chmod 1777 "$test_folders/linux"
  takes_what_linux_tests_need "$test_folders/linux" || rmdir "$test_folders/linux"
  setfattr -n user.quellgard -v 1 "$test_folders/windows" 2>/dev/null || rmdir "$test_folders/windows"
}

# folder_for LANE (linux or windows): where that lane's tests make their folders, or nothing for
# the system's own.
folder_for() { [ -z "$test_folders" ] || [ ! -d "$test_folders/$1" ] || echo "$test_folders/$1"; }

# in_test_folder LANE COMMAND...: runs it with that lane's tests making their folders there.
in_test_folder() {
  local lane=$1 folder
  shift
  folder=$(folder_for "$lane")
  case $lane in
    linux) TMPDIR=${folder:-${TMPDIR:-/tmp}} "$@" ;;
    # tests/machinery/wine_session.sh gives it to the Wine sessions as their temp folder.
    windows) QUELLGARD_WINE_TEMP=$folder "$@" ;;
  esac
}
