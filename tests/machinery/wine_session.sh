#!/usr/bin/env bash
# The Windows build's programs and tests run under Wine in sessions of the build's own: each an
# Xvfb display, a Wine prefix inside the build folder (made once and kept) and a Wine server
# started before the programs, detached from every pipe. Several sessions of one locale share
# the tests out, so that no single Wine server is the ceiling of a parallel run.
#
#   wine_session.sh BUILD_FOLDER start [COUNT] | stop [COUNT] | prepare [COUNT] | run PROGRAM [ARGUMENT...]
#
# start brings up sessions 1 ... COUNT (default 1) side by side, and keeps each up for as long
# as the process that called it runs (ctest, for its fixture); stop takes them down. prepare
# makes the prefixes of those that have none yet (about 15 s), and leaves them down. run runs
# PROGRAM in the session that ctest gave the test (the resource wine, display or codepage, of
# machinery.cmake), or in session 1; when that session is not up, it starts it, for a while
# after its last program (listing the tests runs them, and no fixture stops that session).
# QUELLGARD_WINE_TEMP, a Linux folder, is the sessions' temp folder.
# QUELLGARD_WINE_LOCALE (default C.UTF-8) is the locale that Wine runs in, with prefixes and
# sessions of its own: ja_JP.UTF-8 makes the system's ANSI code page Japanese (932).
# QUELLGARD_WINE_ACTIVATES_WINDOWS=1 makes run wait until no other program that says so runs in
# the session: such programs make their windows the active ones on the session's display.
set -euo pipefail
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/display_and_wine.sh"

build=$1 command=$2
shift 2
locale=${QUELLGARD_WINE_LOCALE:-C.UTF-8}
# Wine gives Windows names to Linux files in the locale's encoding: without a UTF-8 one no
# Japanese name could become a file, and the tests use them.
export LANG=$locale LC_ALL=$locale
readonly idle_persistence=120

session_folder() { echo "$build/wine-session-$locale-s$1"; }

# The session that ctest's resource allocation gave this test: CTEST_RESOURCE_GROUP_0 names the
# resource's type, CTEST_RESOURCE_GROUP_0_TYPE holds "id:sN,slots:1".
allocated_session() {
  local type=${CTEST_RESOURCE_GROUP_0:-} allocation
  if [ -z "$type" ]; then
    echo 1
    return
  fi
  allocation=$(printenv "CTEST_RESOURCE_GROUP_0_${type^^}" || true)
  [[ $allocation =~ ^id:s([0-9]+), ]] || { echo "wine_session.sh: no session in \"$allocation\"" >&2; exit 2; }
  echo "${BASH_REMATCH[1]}"
}

# Whether the prefix's desktop process runs: an explorer with the prefix in its environment.
desktop_running() {
  local pid
  for pid in $(pgrep -f 'explorer\.exe /desktop'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$1" && return 0
  done
  return 1
}

# A session's generation: a new one at each start, under the session's lock, and none once the
# session is stopped. What a start leaves running (the keeper, the watcher) belongs to that
# generation and stops the session only under the lock, and only while that generation is still
# the session's: nothing that an earlier start left can stop, or remove the state of, a later one.
current_generation() { cat "$1/generation" 2>/dev/null || true; }

# stop_if_current FOLDER GENERATION: stops the session, under its lock, if it is still of that
# generation. In a subshell of its own: the lock goes with it.
stop_if_current() {
  (
    exec 9>"$1/lock"
    flock 9
    [ "$(current_generation "$1")" = "$2" ] || exit 0
    stop_session "$1"
  )
}

# The desktop's process (explorer) ends once no program is connected to the desktop, and the
# next program that needs it starts it again, as its own child: that explorer inherits the
# program's error output, and ctest waits for the test's output until it ends. A keeper, a cmd
# waiting for commands that never come, stays connected, so that the explorer started here,
# detached, serves the whole session. It ends with the owner process, and takes the session
# down with it; a stop or a later start ends it by ending its generation. Its cmd is ended then
# too: one that was still starting when the session stopped would wait for a server forever.
keep_session() {
  local folder=$1 owner=$2 generation=$3 feed keeper
  exec {feed}> >(exec wine cmd.exe >/dev/null 2>&1)
  keeper=$!
  while kill -0 "$owner" 2>/dev/null && [ "$(current_generation "$folder")" = "$generation" ]; do
    sleep 1
  done
  exec {feed}>&-
  end_process "$keeper"
  stop_if_current "$folder" "$generation"
}

start_keeper() {
  local folder=$1 owner=$2 generation=$3 tries
  keep_session "$folder" "$owner" "$generation" </dev/null >/dev/null 2>&1 9>&- &
  for tries in $(seq "$display_wait_tenths"); do
    desktop_running "$WINEPREFIX" && return 0
    # The explorer that wineboot started ended before the keeper connected.
    if [ "$tries" = 10 ]; then
      wine explorer.exe /desktop </dev/null >>"$wine_log" 2>&1 9>&- &
    fi
    sleep 0.1
  done
  echo "wine_session.sh: the desktop of $folder did not start; Wine's messages:" >&2
  log_tail "$wine_log" >&2
  return 1
}

# The display goes with its generation's server: once that server has ended (a session that a
# program started, after its idle time), the session stops, unless a program has started the
# server again meanwhile or a later start has made the session its own.
watch_server() {
  local folder=$1 generation=$2
  while :; do
    wineserver -w 2>/dev/null || true
    (
      exec 9>"$folder/lock"
      flock 9
      [ "$(current_generation "$folder")" = "$generation" ] || exit 0
      ! session_server_running || exit 1
      stop_session "$folder"
    ) && return 0
    sleep 1
  done
}

# The prefix's server, not a wineserver -w that waits for it (a watcher's).
session_server_running() {
  local pid
  for pid in $(pgrep -x 'wineserver(64)?'); do
    grep -qzx -- -w "/proc/$pid/cmdline" 2>/dev/null && continue
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
  done
  return 1
}

# Under the session's lock.
stop_session() {
  local folder=$1
  export WINEPREFIX="$folder/prefix"
  rm -f "$folder/generation"
  stop_wine
  stop_display "$folder"
}

# The session's temp folder, where the tests make their folders: the Linux folder
# QUELLGARD_WINE_TEMP when it is set (the test command's folder in memory), as a drive of its own
# (as a folder of Z: the file dialogs listed nothing in it), else the prefix's own. Set at each
# start, as the prefix is kept from run to run.
readonly temp_drive=t:
set_temp_folder() {
  local temp='%USERPROFILE%\Temp' name
  if [ -n "${QUELLGARD_WINE_TEMP:-}" ]; then
    ln -sfn "$QUELLGARD_WINE_TEMP" "$WINEPREFIX/dosdevices/$temp_drive"
    temp="${temp_drive^^}\\"
  else
    rm -f "$WINEPREFIX/dosdevices/$temp_drive"
  fi
  for name in TEMP TMP; do
    wine_again reg add 'HKCU\Environment' /v "$name" /t REG_EXPAND_SZ /d "$temp" /f || return 1
  done
}

# The session's lock, held on descriptor 9 while a session starts or stops or its prefix is
# made. Nothing started meanwhile inherits the descriptor (display_and_wine.sh closes it for
# every process it starts), and a failed start does not leave the lock held.
lock_session() {
  mkdir -p "$1"
  exec 9>"$1/lock"
  flock 9
  trap 'flock -u 9 2>/dev/null || true' EXIT
}

unlock_session() {
  flock -u 9
  trap - EXIT
  exec 9>&-
}

# Whether the session in $folder is up: its generation, its display and its server.
session_up() {
  export WINEPREFIX="$folder/prefix"
  [ -s "$folder/generation" ] && display_running "$folder" && session_server_running
}

# bring_up OWNER: under the lock, the session in $folder as a new generation; with an owner, to
# stay until the owner ends, else for a while after its last program. A start that fails has
# said why (Xvfb's or Wine's messages); again_on_failure stops what it started and tries again.
bring_up() {
  local owner=$1 generation persist=$idle_persistence
  generation=$BASHPID.$(date +%s%N)
  echo "$generation" >"$folder/generation"
  wine_log=$folder/wine.log
  : >"$wine_log"
  [ -z "$owner" ] || persist=
  start_display "$folder" 1280x1024x24 || return 1
  start_wine "$folder/prefix" 96 "$persist" || return 1
  set_temp_folder || return 1
  [ -z "$owner" ] || start_keeper "$folder" "$owner" "$generation" || return 1
  watch_server "$folder" "$generation" </dev/null >/dev/null 2>&1 9>&- &
}

stop_here() { stop_session "$folder"; }

# start_session NUMBER [OWNER]: with an owner, (re)started to stay until the owner ends;
# without, started only when it is not up.
start_session() {
  local number=$1 owner=${2:-}
  folder=$(session_folder "$number")
  lock_session "$folder"
  if [ -n "$owner" ] || ! session_up; then
    stop_session "$folder"
    again_on_failure "wine_session.sh: the start of session $number ($locale)" stop_here bring_up "$owner"
  fi
  unlock_session
}

# Runs a command for each session 1 ... count side by side; fails when any fails.
each_session() {
  local count=$1 number status=0 pids=()
  shift
  for number in $(seq "$count"); do
    "$@" "$number" &
    pids+=($!)
  done
  for number in "${!pids[@]}"; do
    wait "${pids[$number]}" || { echo "wine_session.sh: session $((number + 1)) ($locale) failed" >&2; status=1; }
  done
  return "$status"
}

# Wine on a loaded machine now and then ends a process that it is starting before the program
# runs, silently, with status 1. So each program runs through start_and_wait (built beside the
# tests: start_and_wait.cpp), which first creates a mark file; a run that left no mark never
# started, and only such a start is tried again, logged with the note that the test command
# counts (process_start.h). The program's own failures are never tried again.
readonly start_attempts=5
readonly start_retry_note="process runner: start tried again: "

run_started() {
  local folder=$1 program=$2 starter="$build/bin/start_and_wait.exe" attempt status
  shift
  [ -e "$starter" ] || { echo "wine_session.sh: $starter is not built" >&2; exit 2; }
  local runner=(wine)
  # The lock is the flock process's own, not the program's: nothing the program starts holds it.
  if [ "${QUELLGARD_WINE_ACTIVATES_WINDOWS:-}" = 1 ]; then
    runner=(flock --close "$folder/activation.lock" wine)
  fi
  mark=$(mktemp "$folder/started.XXXXXX")
  trap 'rm -f "$mark"' EXIT
  # A test that ctest ends (its time-out) ends the starter's Wine process too, not only this shell.
  trap '[ -z "${child:-}" ] || kill "$child" 2>/dev/null; exit 143' TERM INT HUP
  for attempt in $(seq "$start_attempts"); do
    rm -f "$mark"
    status=0
    "${runner[@]}" "$starter" "Z:$mark" "$@" &
    child=$!
    wait "$child" || status=$?
    child=
    [ -e "$mark" ] && exit "$status"
    [ "$attempt" = "$start_attempts" ] ||
      echo "${start_retry_note}wine ended with status $status before $program started; attempt $((attempt + 1)) of $start_attempts follows" >&2
  done
  echo "wine_session.sh: cannot start $program: wine ended $start_attempts times before it started" >&2
  exit 1
}

start_owned() { start_session "$1" "$owner"; }

stop_numbered() {
  folder=$(session_folder "$1")
  lock_session "$folder"
  stop_session "$folder"
  unlock_session
}

# A new prefix, made under the session's lock as a start makes it, with the session then down.
make_prefix() {
  wine_log=$folder/wine.log
  : >"$wine_log"
  start_display "$folder" 1280x1024x24 && start_wine "$folder/prefix" 96 ""
}

prepare_numbered() {
  folder=$(session_folder "$1")
  [ ! -e "$folder/prefix/system.reg" ] || return 0
  lock_session "$folder"
  again_on_failure "wine_session.sh: the new prefix of session $1 ($locale)" stop_here make_prefix
  stop_session "$folder"
  unlock_session
}

case $command in
start)
  # ctest, or the shell, that asked for the sessions.
  owner=$PPID
  each_session "${1:-1}" start_owned
  ;;
stop) each_session "${1:-1}" stop_numbered ;;
prepare) each_session "${1:-1}" prepare_numbered ;;
run)
  number=$(allocated_session)
  start_session "$number"
  export DISPLAY=":$(head -n 1 "$folder/display")" WINEPREFIX="$folder/prefix" WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  run_started "$folder" "$@"
  ;;
*)
  echo "usage: wine_session.sh BUILD_FOLDER start [COUNT]|stop [COUNT]|prepare [COUNT]|run PROGRAM [ARGUMENT...]" >&2
  exit 2
  ;;
esac
