# Sourced by the tests that drive the window on a real X server: Xvfb with the openbox window
# manager, windows found through the manager's client list and named as it shows them
# (_NET_WM_NAME, and WM_NAME for managers that read only that), keys sent with xdotool.
# The sourcing script sets x_work (a folder for the session's files) and calls x_session_stop
# from its EXIT trap.
source "$(dirname "${BASH_SOURCE[0]}")/display_and_wine.sh"

# Set by the build for the tests, from the one place that defines it.
readonly application_title=${QUELLGARD_APPLICATION_TITLE:?the build sets the application title}
readonly information_caption="情報"
# Long enough for a loaded machine running the other tests at the same time.
readonly window_timeout_tenths=$display_wait_tenths

# A start that fails says why and is tried again, after the half-started session is stopped.
x_session_start() {
  again_on_failure "the X session in $x_work/session" x_session_stop x_session_up
}

x_session_up() {
  start_display "$x_work/session" 1024x768x24 && start_window_manager "$x_work/session"
}

x_session_stop() {
  stop_display "$x_work/session"
}

# The top-level windows that the window manager manages, one id a line.
client_windows() {
  xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true
}

# A window's title as the window manager shows it: PROPERTY is _NET_WM_NAME or WM_NAME.
window_property_name() {
  LC_ALL=C.UTF-8 xprop -id "$1" -notype "$2" 2>/dev/null | sed -n "s/^$2 = \"\\(.*\\)\"\$/\\1/p"
}

# Waits for a managed window that is not among the ids given and prints its id.
wait_for_new_client() {
  local tries id
  for tries in $(seq "$window_timeout_tenths"); do
    for id in $(client_windows); do
      [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  echo "no new top-level window appeared" >&2
  return 1
}

wait_until_gone() {
  local tries
  for tries in $(seq "$window_timeout_tenths"); do
    client_windows | grep -qx "$1" || return 0
    sleep 0.1
  done
  echo "window $1 ($(window_property_name "$1" _NET_WM_NAME)) did not close" >&2
  return 1
}

# Fails unless both of the window's names are exactly the title given.
expect_title() {
  local id=$1 expected=$2 what=$3 property name
  for property in _NET_WM_NAME WM_NAME; do
    name=$(window_property_name "$id" "$property")
    [ "$name" = "$expected" ] || { echo "$what: $property is \"$name\", expected \"$expected\"" >&2; return 1; }
  done
}

# Fails unless the only managed windows are the ones given.
expect_only_clients() {
  local id
  for id in $(client_windows); do
    [[ " $* " == *" $id "* ]] ||
      { echo "unexpected window $id: \"$(window_property_name "$id" _NET_WM_NAME)\"" >&2; return 1; }
  done
}

send_keys() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --clearmodifiers "${@:2}"
}

# Opens a font through the window's open dialog, as a user does: the accelerator, the path
# typed into the dialog's name box, Enter; returns once the dialog has closed.
open_font_through_dialog() {
  local main=$1 accelerator=$2 path=$3 dialog
  send_keys "$main" "$accelerator"
  dialog=$(wait_for_new_client "$main") || return 1
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  sleep 0.5
  xdotool type --delay 5 "$path"
  xdotool key Return
  wait_until_gone "$dialog"
}

# Waits for the background process PID, a child of the calling shell, to end and leaves its
# exit status in exit_status; fails if it runs on.
wait_for_exit() {
  local tries
  exit_status=0
  for tries in $(seq "$window_timeout_tenths"); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1" || exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  echo "process $1 did not end" >&2
  return 1
}

# Fails unless the window is the main window: a normal window (a message box is a dialog)
# with the application's title and the designed client size.
expect_main_window() {
  local id=$1 type size
  expect_title "$id" "$application_title" "main window" || return 1
  type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.* = //p')
  [ "$type" = "_NET_WM_WINDOW_TYPE_NORMAL" ] ||
    { echo "the first window is not the main window: its type is \"$type\"" >&2; return 1; }
  size=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "680x376" ] || { echo "main window: size $size, expected 680x376" >&2; return 1; }
}
