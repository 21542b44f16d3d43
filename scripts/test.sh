#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build's, then the Windows
# build's under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The saved fuzz findings, then about a minute of new inputs.
scripts/fuzz.sh --seconds 60

# The Windows build under Wine, in a prefix of its own inside the build folder, on a display of
# its own. Wine's server and services start before ctest, detached from every pipe: a server
# that inherits a test's output pipe makes ctest wait for it. Two jobs at a time, as Wine's
# start-up races more ones.
scripts/build-windows.sh
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEARCH=win64
# Wine gives Windows names to Linux in the locale's encoding: without a UTF-8 one (LANG unset or
# C) no Japanese name could become a file, and the tests use them.
export LC_ALL=C.UTF-8
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
windows_jobs=2

display_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb=$!
stop_wine() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap stop_wine EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$display_file")"

# A server left from an interrupted run of this prefix would refuse a new one.
start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}
new_prefix=true
[ -e "$WINEPREFIX/system.reg" ] && new_prefix=false
start_wine
if $new_prefix; then
  # The window's font: Wine has no "MS UI Gothic"; IPAPGothic holds Japanese and Latin text.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "MS UI Gothic" /t REG_SZ \
    /d IPAPGothic /f </dev/null >/dev/null 2>&1
fi
# Both passes run; either failing fails the script.
windows_status=0
ctest --test-dir build-windows --output-on-failure --parallel "$windows_jobs" || windows_status=1

# Again where the system's ANSI code page is Japanese (932): Wine takes it from the locale that
# its server starts in.
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 start_wine
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 ctest --test-dir build-windows --output-on-failure --parallel "$windows_jobs" \
  --tests-regex '^(TextureNameField|LoadFontPair|.*FontMergeTool)' || windows_status=1
exit "$windows_status"
