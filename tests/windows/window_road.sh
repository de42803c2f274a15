#!/usr/bin/env bash
# The real window under Wine, on a virtual X display: kemdra.exe with the
# "windows" platform plugin, on its own work root C:\Kemdra of the Wine prefix,
# driven by key presses alone through the operator's road (Profile, open the
# demo project, Generate apart, Edit, tick two channels, Merge, Move to archive,
# tick the first archived picture, Delete selected). Each step is checked by
# the files it leaves; the screen is kept after Edit and at the end.
#   tests/windows/window_road.sh WINDOWS_BIN [SCREENSHOT_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "$1" && pwd)"
shots="${2:-$bin/screenshots}"
mkdir -p "$shots"
# The Windows cache, its Wine prefix and wine_run.
# shellcheck source=tests/windows/wine-env
source "$here/tests/windows/wine-env"
root="$WINEPREFIX/drive_c/Kemdra"
fail() {
  echo "window road: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$shots/windows-road-failed.png" 2>/dev/null || true
  exit 1
}

# A display of its own: Xvfb on the first free number.
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
kemdra=""
cleanup() {
  [ -n "$kemdra" ] && kill "$kemdra" 2>/dev/null || true
  # The Wine server and desktop of this display go with it: a later program
  # (the installer's test) starts its own.
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A Wine server left running by the tests (they keep one for the whole run)
# has its desktop process started without a display: a window asked of it
# never appears. It is stopped, so that this display's server and desktop
# serve the window.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

# The operator's work root of the prefix is this test's: made afresh.
rm -rf "$root"
"$wine_run" "$bin/kemdra-demo.exe" --project 7 --positions 30 'C:\Kemdra' >/dev/null

# The window's own platform, not the tests' offscreen one.
env -u QT_QPA_PLATFORM "$wine_run" "$bin/kemdra.exe" >"$bin/window-road.log" 2>&1 &
kemdra=$!
window=""
for _ in $(seq 600); do
  window="$(xdotool search --onlyvisible --name '^Kemdra$' 2>/dev/null | head -1)" || true
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "the window did not open (log: $bin/window-road.log)"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 2

keys() {
  local k
  for k in "$@"; do
    xdotool key --delay 60 "$k"
    sleep 0.25
  done
}
# Waits until the file exists (the long commands run while keys wait).
await() {
  local what="$1"
  for _ in $(seq 600); do
    [ -e "$root/$what" ] && return 0
    sleep 0.2
  done
  fail "no $what after the step"
}

keys shift+Tab space # Profile
keys Home Return     # open project 7
keys F10 g a         # Picture, Generate, Generate apart
for _ in $(seq 600); do
  [ "$(find "$root/Project/Picture" -name '*.bmp' 2>/dev/null | wc -l)" -eq 36 ] && break
  sleep 0.2
done
[ "$(find "$root/Project/Picture" -name '*.bmp' | wc -l)" -eq 36 ] ||
  fail "Generate apart did not draw the 36 pictures"
sleep 2
keys F10 e # Edit: the 36 pictures
sleep 2
import -window root "$shots/windows-wine-edit.png"
keys Home space
for _ in $(seq 13); do keys Down; done
keys space   # 000 and 101 ticked
keys F10 m   # Merge
await 'Project/!Merge/Pr7.bmp'
sleep 1
keys F10 a # Move to archive: the archive's list
await Out/7/1Pr7.bmp
sleep 2
import -window root "$shots/windows-wine-archive.png"
keys Home space F10 d # tick the first archived picture, Delete selected
for _ in $(seq 100); do
  [ -e "$root/Out/7/1Pr7.bmp" ] || break
  sleep 0.2
done
[ ! -e "$root/Out/7/1Pr7.bmp" ] || fail "Delete selected left Out/7/1Pr7.bmp"
sleep 1
import -window root "$shots/windows-wine-deleted.png"
echo "window road under Wine: every step left its files; screens in $shots"
