# Sourced by everything that runs the programs on an X display or under Wine: the Linux tests on
# a real X server, the Windows build's ctest session and the keyboard-driven run of the Windows
# window. Each session keeps its state (display number, process ids) in a folder of its own.

readonly display_wait_tenths=200

# start_display FOLDER SCREEN: Xvfb on a free display, exported as DISPLAY.
start_display() {
  local folder=$1 screen=$2 tries
  mkdir -p "$folder"
  : >"$folder/display"
  # Xvfb picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$folder/display" </dev/null >"$folder/xvfb.log" 2>&1 &
  echo $! >"$folder/xvfb.pid"
  for tries in $(seq "$display_wait_tenths"); do
    grep -q . "$folder/display" && break
    sleep 0.1
  done
  grep -q . "$folder/display" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$folder/display")"
}

display_running() {
  [ -s "$1/xvfb.pid" ] && [ -s "$1/display" ] && kill -0 "$(cat "$1/xvfb.pid")" 2>/dev/null
}

stop_display() {
  local folder=$1 pid
  # Either may have ended by itself already.
  for pid in "$folder/window_manager.pid" "$folder/xvfb.pid"; do
    if [ -s "$pid" ]; then
      kill "$(cat "$pid")" 2>/dev/null || true
    fi
    rm -f "$pid"
  done
}

# openbox on the display, once it manages windows.
start_window_manager() {
  local folder=$1 tries
  openbox --sm-disable >"$folder/openbox.log" 2>&1 &
  echo $! >"$folder/window_manager.pid"
  for tries in $(seq "$display_wait_tenths"); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start" >&2
  return 1
}

# wine_again PROGRAM [ARGUMENT...]: a Wine program whose run may be repeated (wineboot, reg),
# run again when it fails: on a loaded machine Wine now and then ends a process it is starting
# before the program runs, silently, with status 1.
wine_again() {
  local attempt
  for attempt in 1 2 3; do
    wine "$@" </dev/null >/dev/null 2>&1 && return 0
    echo "wine $1 failed (attempt $attempt of 3)" >&2
  done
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
  wineserver "-p$persist" </dev/null >/dev/null 2>&1
  wine_again wineboot
  if $new_prefix; then
    # The window's font: Wine has no "MS UI Gothic"; IPAPGothic holds Japanese and Latin text.
    wine_again reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "MS UI Gothic" \
      /t REG_SZ /d IPAPGothic /f
    if [ "$dots_per_inch" != 96 ]; then
      wine_again reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dots_per_inch" /f
      # The desktop takes its DPI when the server starts.
      wineserver -k
      wineserver "-p$persist" </dev/null >/dev/null 2>&1
      wine_again wineboot
    fi
  fi
}

stop_wine() {
  wineserver -k 2>/dev/null || true
}
