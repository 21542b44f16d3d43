#!/usr/bin/env bash
# Times how long the window takes from its start until the X server has mapped it, against a
# plain Qt window with the same widgets (bench/plain_window.cpp), on an Xvfb display of its own
# with no window manager. bench/window_map_timer.cpp starts each program, waits for the MapNotify
# of its window and ends it. The two alternate in paired rounds, each round in the other order;
# the ratio is taken per round and its median and minimum printed. Target: at most 1.10.
#
# Usage: bench/window_start.sh [RUNS]   (RUNS: rounds, 31 by default)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
bench=$PWD/bench
runs=${1:-31}
scripts/install-deps.sh build test
scripts/build.sh >/dev/null

window=$PWD/build/window/qt/quellgard-font-convertor
plain=$PWD/build/bench/plain-window
timer=$PWD/build/bench/window-map-timer
work=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "bench/window_start.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb HOME="$work" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"

# A first start of each loads the libraries and fonts into the cache; it is not counted.
"$timer" "$window" >/dev/null
"$timer" "$plain" >/dev/null
: >window.times
: >plain.times
for round in $(seq "$runs"); do
  if [ $((round % 2)) -eq 0 ]; then
    "$timer" "$window" >>window.times
    "$timer" "$plain" >>plain.times
  else
    "$timer" "$plain" >>plain.times
    "$timer" "$window" >>window.times
  fi
done

paste window.times plain.times | awk -v runs="$runs" -f "$bench/statistics.awk" -f <(cat <<'SUMMARY'
  { window[NR] = $1 / 1000; plain[NR] = $2 / 1000; ratio[NR] = $1 / $2 }
  END {
    printf "window start to mapped, Xvfb without a window manager, %d paired rounds\n", runs
    printf "                                     median       min\n"
    printf "  quellgard-font-convertor        %7.1f ms %7.1f ms\n", median(window, NR), minimum(window, NR)
    printf "  plain Qt window, same widgets   %7.1f ms %7.1f ms\n", median(plain, NR), minimum(plain, NR)
    r = median(ratio, NR)
    printf "  ratio                           %7.2f    %7.2f\n", r, minimum(ratio, NR)
    printf "target: ratio at most 1.10\n"
    print r <= 1.10 ? "target met" : "target missed: the window starts in " sprintf("%.2f", r) " x the plain window's time"
  }
SUMMARY
)
