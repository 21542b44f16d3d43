# Sourced by everything that runs the programs on an X display or under Wine: the Linux tests on
# a real X server, the Windows build's ctest session and the keyboard-driven run of the Windows
# window. Each session keeps its state (display number, process ids, logs) in a folder of its
# own. Nothing started here keeps a descriptor above 2 of its starter's (a session's lock is one).

readonly display_wait_tenths=200
readonly start_attempts_of_a_session=3

# The last lines of a log, indented, for a message that says why a start failed.
log_tail() {
  [ -s "$1" ] || { echo "    ($1 is empty)"; return 0; }
  tail -n 15 "$1" | sed 's/^/    /'
}

# start_display FOLDER SCREEN: Xvfb on a free display, exported as DISPLAY; its process id in
# display_pid. A failed start says why, in Xvfb's own words, and leaves no server behind.
start_display() {
  local folder=$1 screen=$2 tries
  mkdir -p "$folder"
  : >"$folder/display"
  # Xvfb picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$folder/display" </dev/null >"$folder/xvfb.log" 2>&1 9>&- &
  display_pid=$!
  echo "$display_pid" >"$folder/xvfb.pid"
  for tries in $(seq "$display_wait_tenths"); do
    grep -q . "$folder/display" && break
    kill -0 "$display_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q . "$folder/display"; then
    echo "Xvfb did not start in $folder; its log:" >&2
    log_tail "$folder/xvfb.log" >&2
    stop_display "$folder"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$folder/display")"
}

display_running() {
  [ -s "$1/xvfb.pid" ] && [ -s "$1/display" ] && process_running "$(cat "$1/xvfb.pid")"
}

# Whether a process runs: an ended one that its parent has not yet collected (a zombie) does not.
process_running() {
  local state
  state=$(sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Ends a process that may have ended by itself already, and waits until it has, so that nothing
# of a stopped session is still running when its stop returns.
end_process() {
  local pid=$1 tries
  kill "$pid" 2>/dev/null || return 0
  for tries in $(seq 100); do
    process_running "$pid" || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_display() {
  local folder=$1 file
  for file in "$folder/window_manager.pid" "$folder/xvfb.pid"; do
    if [ -s "$file" ]; then
      end_process "$(cat "$file")"
    fi
    rm -f "$file"
  done
}

# openbox on the display, once it manages windows.
start_window_manager() {
  local folder=$1 tries
  openbox --sm-disable >"$folder/openbox.log" 2>&1 9>&- &
  echo $! >"$folder/window_manager.pid"
  for tries in $(seq "$display_wait_tenths"); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start on $DISPLAY; its log:" >&2
  log_tail "$folder/openbox.log" >&2
  return 1
}

# Where Wine's own messages of a session's start go, to be shown when the start fails.
wine_log=${wine_log:-/dev/null}

# wine_again PROGRAM [ARGUMENT...]: a Wine program whose run may be repeated (wineboot, reg),
# run again when it fails: on a loaded machine Wine now and then ends a process it is starting
# before the program runs, silently, with status 1. Its output goes to a file, never to a pipe:
# the services that Wine starts would hold a pipe open.
wine_again() {
  local attempt
  for attempt in 1 2 3; do
    echo "--- wine $*" >>"$wine_log"
    wine "$@" </dev/null >>"$wine_log" 2>&1 9>&- && return 0
    echo "wine $1 failed (attempt $attempt of 3)" >&2
  done
  [ "$wine_log" = /dev/null ] || { echo "Wine's messages:" >&2; log_tail "$wine_log" >&2; }
  return 1
}

# start_wine PREFIX [DOTS_PER_INCH] [PERSIST_SECONDS]: the Wine server for PREFIX on DISPLAY, in
# the current locale (Wine takes its ANSI code page from the locale that its server starts in).
# The server and its services start detached from every pipe: a server that inherits a test's
# output pipe makes ctest wait for it. A prefix made here (about 12 s) is kept for the next run.
start_wine() {
  local prefix=$1 dots_per_inch=${2:-96} persist=${3:-}
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko installer dialogs in a fresh prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # A server left from an interrupted run of this prefix would refuse a new one.
  wineserver -k 2>/dev/null || true
  local new_prefix=true
  [ -e "$WINEPREFIX/system.reg" ] && new_prefix=false
  mkdir -p "$WINEPREFIX"
  start_wine_server "$persist" || return 1
  wine_again wineboot || return 1
  if $new_prefix; then
    # The window's font: Wine has no "MS UI Gothic"; IPAPGothic holds Japanese and Latin text.
    wine_again reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "MS UI Gothic" \
      /t REG_SZ /d IPAPGothic /f || return 1
    if [ "$dots_per_inch" != 96 ]; then
      wine_again reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dots_per_inch" /f || return 1
      # The desktop takes its DPI when the server starts.
      wineserver -k
      start_wine_server "$persist" || return 1
      wine_again wineboot || return 1
    fi
  fi
}

start_wine_server() {
  echo "--- wineserver -p$1" >>"$wine_log"
  wineserver "-p$1" </dev/null >>"$wine_log" 2>&1 9>&- && return 0
  echo "the Wine server of $WINEPREFIX did not start" >&2
  [ "$wine_log" = /dev/null ] || { echo "Wine's messages:" >&2; log_tail "$wine_log" >&2; }
  return 1
}

# The Wine processes of PREFIX: programs of Wine's own with the prefix in their environment.
wine_processes() {
  local pid
  for pid in $(grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */wine* ]] && echo "$pid"
  done
  return 0
}

# A Wine program that was starting as its server ended can stay, waiting for a server that
# never answers: what is left of the prefix once the server has ended is ended too.
stop_wine() {
  local pid
  wineserver -k 2>/dev/null || true
  for pid in $(wine_processes "$WINEPREFIX"); do
    end_process "$pid"
  done
}

# again_on_failure WHAT UNDO COMMAND...: runs COMMAND; when it fails, says so, runs UNDO and
# tries again, up to start_attempts_of_a_session times in all.
again_on_failure() {
  local what=$1 undo=$2 attempt
  shift 2
  for attempt in $(seq "$start_attempts_of_a_session"); do
    "$@" && return 0
    "$undo"
    if [ "$attempt" -lt "$start_attempts_of_a_session" ]; then
      echo "$what failed (attempt $attempt of $start_attempts_of_a_session); trying again" >&2
    fi
  done
  echo "$what failed $start_attempts_of_a_session times" >&2
  return 1
}
