#!/usr/bin/env bash
# The installer under Wine, silently: it installs into Program Files with the
# Start-menu entry, the icon, the help documents and the uninstaller; the
# installed kemdra.exe answers --version; the uninstaller takes it all away and
# leaves the work root alone.
#   tests/windows/installer.sh SETUP.EXE VERSION
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
setup="$1"
version="$2"
# The Windows cache, its Wine prefix and wine_run.
# shellcheck source=tests/windows/wine-env
source "$here/tests/windows/wine-env"
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Kemdra"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kemdra.lnk"
fail() {
  echo "installer: $*" >&2
  exit 1
}

# A work root of the operator's, which the removal must leave (in a prefix
# that has none yet).
own_root=""
if [ ! -e "$drive_c/Kemdra" ]; then
  own_root=yes
  mkdir -p "$drive_c/Kemdra/In/1"
  echo keep >"$drive_c/Kemdra/In/1/0.txt"
fi

"$wine_run" "$setup" /S
for f in kemdra.exe kemdra-batch.exe kemdra-demo.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
  platforms/qwindows.dll platforms/qoffscreen.dll kemdra.ico LICENSE.txt \
  doc/Description.odt doc/About.odt Uninstall.exe; do
  [ -f "$installed/$f" ] || fail "$f was not installed into C:\\Program Files\\Kemdra"
done
[ -f "$shortcut" ] || fail "no Start-menu entry Kemdra.lnk"
"$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kemdra' \
  /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "the removal is not registered with its version"

answer="$("$wine_run" "C:\\Program Files\\Kemdra\\kemdra.exe" --version | tr -d '\r')"
case "$answer" in
  *"$version"*) ;;
  *) fail "the installed kemdra.exe --version answered \"$answer\"" ;;
esac
# The batch program runs from where it was installed, on a demo survey.
"$wine_run" "C:\\Program Files\\Kemdra\\kemdra-demo.exe" 'C:\kemdra-installed' --project 1 \
  --positions 20 >/dev/null
"$wine_run" "C:\\Program Files\\Kemdra\\kemdra-batch.exe" --root 'C:\kemdra-installed' merge 1 000 \
  2>/dev/null
[ -f "$drive_c/kemdra-installed/Project/!Merge/Pr1.bmp" ] ||
  fail "the installed kemdra-batch.exe drew no merged picture"
rm -rf "$drive_c/kemdra-installed"

# The uninstaller copies itself away and returns at once; it is done when the
# folder has gone.
"$wine_run" "C:\\Program Files\\Kemdra\\Uninstall.exe" /S
for _ in $(seq 1 120); do
  [ -e "$installed" ] || break
  sleep 0.5
done
[ ! -e "$installed" ] || fail "the uninstaller left $(cd "$installed" && find . | head -5)"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start-menu entry"
if "$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kemdra' \
  >/dev/null 2>&1; then
  fail "the uninstaller left its registry entry"
fi
if [ -n "$own_root" ]; then
  [ "$(cat "$drive_c/Kemdra/In/1/0.txt")" = keep ] || fail "the uninstaller touched the work root"
  rm -rf "$drive_c/Kemdra"
fi
echo "installer: installed, ran kemdra.exe --version ($answer) and kemdra-batch.exe, removed"
