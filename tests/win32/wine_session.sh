#!/usr/bin/env bash
# The Windows build's programs and tests run under Wine in a session of the build's own: an Xvfb
# display, a Wine prefix inside the build folder (made once and kept) and a Wine server started
# before the programs, detached from every pipe. ctest starts it as a fixture, and the emulator
# that runs each program starts it too when it is not up, so that listing the tests finds it.
#
#   wine_session.sh BUILD_FOLDER start | stop | run PROGRAM [ARGUMENT...]
#
# QUELLGARD_WINE_LOCALE (default C.UTF-8) is the locale that Wine runs in, with a prefix and a
# session of its own: ja_JP.UTF-8 makes the system's ANSI code page Japanese (932).
set -euo pipefail
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../display_and_wine.sh"

build=$1 command=$2
shift 2
locale=${QUELLGARD_WINE_LOCALE:-C.UTF-8}
session="$build/wine-session-$locale"
# Wine gives Windows names to Linux files in the locale's encoding: without a UTF-8 one no
# Japanese name could become a file, and the tests use them.
export LANG=$locale LC_ALL=$locale

# Up while its display is: the server ends a while after its last program, and a watcher takes
# the display down with it, so that a session that no fixture stops (ctest -N lists the tests
# by running them) does not stay. Unlocked explicitly: what is started here inherits the lock's
# descriptor.
start_session() {
  mkdir -p "$session"
  exec 9>"$session/lock"
  flock 9
  if ! display_running "$session"; then
    start_display "$session" 1280x1024x24
    start_wine "$session/prefix" 96 "$server_persistence"
    (wineserver -w; stop_display "$session") </dev/null >/dev/null 2>&1 &
  fi
  flock -u 9
  exec 9>&-
}
readonly server_persistence=120

case $command in
start) start_session ;;
stop)
  export WINEPREFIX="$session/prefix"
  stop_wine
  stop_display "$session"
  ;;
run)
  start_session
  export DISPLAY=":$(head -n 1 "$session/display")" WINEPREFIX="$session/prefix" WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  exec wine "$@"
  ;;
*)
  echo "usage: wine_session.sh BUILD_FOLDER start|stop|run PROGRAM [ARGUMENT...]" >&2
  exit 2
  ;;
esac
