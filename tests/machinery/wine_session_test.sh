#!/bin/bash
# The Windows tests' session runner (wine_session.sh) with stand-ins for Xvfb, the Wine server and
# Wine, which behave as the real ones do where the runner relies on them (a display number on
# descriptor 3, a server that wineserver -k ends and wineserver -w waits for, a desktop process)
# and fail on request. Run on Linux without Wine, in a second or so a round.
#
#   wine_session_test.sh WINE_SESSION_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
stand=$work/stand
build=$work/build
mkdir -p "$stand/bin" "$stand/daemons" "$build/bin"
: >"$build/bin/start_and_wait.exe"
# The servers as the runner finds them: processes named wineserver64 with the prefix in their
# environment.
cp "$(command -v sleep)" "$stand/daemons/wineserver64"

cleanup() {
  local pid
  for pid in $(stand_in_processes); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$stand/bin/Xvfb" <<'EOF'
#!/bin/bash
# Fails as often as the file xvfb-failures says, with the messages of a display that is taken.
failures=$(cat "$QUELLGARD_STAND_IN/xvfb-failures" 2>/dev/null || echo 0)
if [ "$failures" -gt 0 ]; then
  echo $((failures - 1)) >"$QUELLGARD_STAND_IN/xvfb-failures"
  echo "_XSERVTransSocketUNIXCreateListener: ...SocketCreateListener() failed"
  echo "Fatal server error: (EE) Cannot establish any listening sockets - Make sure an X server isn't already running"
  exit 1
fi
echo 99 >&3
exec 3>&-
exec sleep infinity
EOF

# What the stand-ins of the Wine server and of Wine share: the server's process id in the prefix.
cat >"$stand/server.sh" <<'EOF'
server=${WINEPREFIX:-}/stand-in-server.pid
# An ended server that nobody has collected yet (a zombie) does not run.
running() { local state; state=$(sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]; }
server_alive() { [ -s "$server" ] && running "$(cat "$server")"; }
EOF

cat >"$stand/bin/wineserver" <<'EOF'
#!/bin/bash
source "$QUELLGARD_STAND_IN/server.sh"
case $1 in
  -k)
    server_alive || exit 1
    pid=$(cat "$server")
    kill "$pid"
    while running "$pid"; do sleep 0.01; done ;;
  -w) while server_alive; do sleep 0.02; done ;;
  -p*)
    server_alive && exit 0
    setsid "$QUELLGARD_STAND_IN/daemons/wineserver64" infinity </dev/null >/dev/null 2>&1 &
    echo $! >"$server" ;;
esac
EOF

cat >"$stand/bin/wine" <<'EOF'
#!/bin/bash
source "$QUELLGARD_STAND_IN/server.sh"
case $1 in
  wineboot)
    # Fails as often as the file wineboot-failures says, as Wine does when it cannot start.
    failures=$(cat "$QUELLGARD_STAND_IN/wineboot-failures" 2>/dev/null || echo 0)
    if [ "$failures" -gt 0 ]; then
      echo $((failures - 1)) >"$QUELLGARD_STAND_IN/wineboot-failures"
      echo "wine: could not load kernel32.dll, status c0000135"
      exit 1
    fi
    : >"$WINEPREFIX/system.reg"
    setsid "$0" explorer.exe /desktop </dev/null >/dev/null 2>&1 & ;;
  explorer.exe) while server_alive; do sleep 0.05; done ;;
  cmd.exe) exec cat >/dev/null ;;
  reg) ;;
  *start_and_wait.exe) : >"${2#Z:}" ;;
esac
EOF
chmod +x "$stand/bin/"*
export PATH="$stand/bin:$PATH"

# Every process that the runner or the stand-ins started, by the variable that only they have.
stand_in_processes() {
  grep -lzxF "QUELLGARD_STAND_IN=$stand" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

folder=$build/wine-session-C.UTF-8-s1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
session() { QUELLGARD_STAND_IN=$stand bash "$script" "$build" "$@"; }

source "$stand/server.sh"

expect_display_up() {
  [ -s "$folder/xvfb.pid" ] && running "$(cat "$folder/xvfb.pid")" ||
    { fail "$1: the session's display is not up, or its pid file is gone"; return 1; }
}

# Nothing of the session runs any more, within a few seconds of its end (a keeper looks once a
# second).
expect_nothing_left() {
  local tries left
  for tries in $(seq 50); do
    left=$(stand_in_processes)
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "$1: still running: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done)"
}

echo "--- a program's start, then the fixture's start, many times: the earlier start leaves the later one alone"
for round in $(seq 25); do
  session run 'C:\program.exe' >/dev/null 2>&1 || fail "round $round: the program's run failed"
  session start 1 >"$work/start.log" 2>&1 || { fail "round $round: the start failed: $(cat "$work/start.log")"; continue; }
  # The first start's watcher wakes when its server ends, during the second start or after it.
  sleep 0.2
  expect_display_up "round $round" || break
  session stop 1
done
expect_nothing_left "after the rounds"

# A start whose first attempts fail, as many as the stand-in's file of failures says: the failed
# program's own message shown, the half-started session stopped, and the start tried again.
expect_started_again() {
  local what=$1 failures=$2 count=$3 message=$4
  echo "--- $what: said why, stopped, started again"
  echo "$count" >"$stand/$failures"
  if session start 1 2>"$work/start.log"; then
    grep -q "$message" "$work/start.log" || fail "$what: its message is not shown: $(cat "$work/start.log")"
    grep -q "attempt 1 of 3); trying again" "$work/start.log" ||
      fail "$what: the second attempt is not announced: $(cat "$work/start.log")"
    expect_display_up "$what"
  else
    fail "$what: not started again: $(cat "$work/start.log")"
  fi
  session stop 1
  expect_nothing_left "$what, after the stop"
}

expect_started_again "a display that fails to start" xvfb-failures 1 "Cannot establish any listening sockets"
# wine_again tries each Wine program three times: three failures fail the first attempt.
expect_started_again "Wine that fails to start" wineboot-failures 3 "could not load kernel32.dll"

echo "--- a start that fails every time: a failure, and nothing left running"
echo 9 >"$stand/xvfb-failures"
if session start 1 2>"$work/start.log"; then
  fail "a start whose display never came up passed"
else
  grep -q "failed 3 times" "$work/start.log" || fail "the last failure is not said: $(cat "$work/start.log")"
fi
rm -f "$stand/xvfb-failures"
expect_nothing_left "after a failed start"

echo "--- the session ends with the process that started it"
QUELLGARD_STAND_IN=$stand bash -c "bash \"$script\" \"$build\" start 1 && sleep 0.5"
expect_nothing_left "after its owner ended"

[ "$failures" = 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "every check passed"
