#!/usr/bin/env bash
# Tests the Debian package as a desktop gets it:
#  1. its control fields: name, version, and the dependencies a user's machine must
#     bring (the Qt libraries found by dpkg-shlibdeps, the fonts, xdg-utils);
#  2. lintian --pedantic, when it is installed: no error and no warning;
#  3. installed with dpkg into a temporary root: every file where the desktop looks
#     for it, desktop entry and metainfo valid and pointing at what is installed,
#     the installed programs answering; removed again, nothing left behind;
#  4. as root, on a machine where Kemdra is not installed: installed into the
#     system with apt-get (so that its dependencies must resolve), `kemdra
#     --version` run from PATH, and removed again.
#     KEMDRA_PACKAGE_SYSTEM_INSTALL=0 leaves the system alone.
#   tests/package/test_package.sh build-package/kemdra_1.0.0-1_amd64.deb
set -euo pipefail
deb="$(realpath "$1")"
fail() {
  echo "package test: $*" >&2
  exit 1
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# The programs must answer without the toolkit: no display, no platform plugin.
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" "$@"; }
mkdir -p "$tmp/home"

# --- 1. control fields
[ "$(dpkg-deb --field "$deb" Package)" = kemdra ] || fail "the package is not named kemdra"
version="$(dpkg-deb --field "$deb" Version)"
# The programs, manual pages and metainfo carry the upstream version; the
# package's own is that with the Debian revision after it (1.0.0-1).
upstream="${version%-*}"
[ "$upstream" != "$version" ] || fail "the version $version has no Debian revision"
[ "$(basename "$deb")" = "kemdra_${version}_$(dpkg-deb --field "$deb" Architecture).deb" ] ||
  fail "$(basename "$deb") is not named kemdra_<version>_<arch>.deb"
depends="$(dpkg-deb --field "$deb" Depends)"
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')"
for need in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
  fonts-liberation fonts-dejavu-core xdg-utils; do
  grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done

# --- 2. Debian's own checker
if command -v lintian >/dev/null; then
  # Errors and warnings fail; what it notes below them is printed for the reader.
  lintian --pedantic --display-info --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$tmp/lintian.log")"
  # (As root it says first that root is not recommended: not a finding.)
  sed -i '/^running with root privileges is not recommended!$/d' "$tmp/lintian.log"
  if [ -s "$tmp/lintian.log" ]; then
    echo "package test: lintian notes:"
    sed 's/^/  /' "$tmp/lintian.log"
  fi
  echo "package test: lintian --pedantic finds no error and no warning"
else
  echo "package test: lintian is not installed (scripts/setup installs it); not checked"
fi

# --- 3. a temporary root
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
# The dependencies belong to the real system, not to this empty root.
rootdpkg() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@"; }
# (dpkg names each missing dependency as it goes on regardless: that is expected.)
rootdpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || fail "dpkg could not install into $root: $(tail -20 "$tmp/dpkg.log")"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' kemdra)" = \
  "install ok installed" ] || fail "dpkg did not install the package into $root"

share="$root/usr/share"
expected=(
  usr/bin/kemdra
  usr/bin/kemdra-batch
  usr/bin/kemdra-demo
  usr/share/applications/org.kemdra.kemdra.desktop
  usr/share/metainfo/org.kemdra.kemdra.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/kemdra.svg
  usr/share/man/man1/kemdra.1.gz
  usr/share/man/man1/kemdra-batch.1.gz
  usr/share/man/man1/kemdra-demo.1.gz
  usr/share/doc/kemdra/copyright
  usr/share/doc/kemdra/changelog.Debian.gz
  usr/share/lintian/overrides/kemdra
  usr/share/doc/kemdra/Description.odt
  usr/share/doc/kemdra/About.odt
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/kemdra.png")
done
listed="$(dpkg-query --admindir="$root/var/lib/dpkg" -L kemdra)"
for f in "${expected[@]}"; do
  [ -s "$root/$f" ] || fail "/$f is missing or empty"
  grep -qx "/$f" <<<"$listed" || fail "dpkg does not list /$f as the package's"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/kemdra.png"
  file -b "$png" | grep -q "PNG image data, $size x $size" ||
    fail "$png is not a $size x $size picture: $(file -b "$png")"
done
[ -x "$root/usr/bin/kemdra" ] || fail "/usr/bin/kemdra is not executable"

# The desktop entry and metainfo are valid and name what is installed.
# The desktop entry is named after the AppStream id, as software centres expect.
desktop="$share/applications/org.kemdra.kemdra.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop entry: $out"
[ -z "$out" ] || fail "desktop entry: $out"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not installed in /usr/bin"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon is not in the hicolor theme"
metainfo="$share/metainfo/org.kemdra.kemdra.metainfo.xml"
out="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || fail "metainfo: $out"
grep -q "successful:" <<<"$out" && fail "metainfo: $out"
id="$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q "<release version=\"$upstream\"" "$metainfo" || fail "the metainfo has no release $upstream"
for page in kemdra kemdra-batch kemdra-demo; do
  title="$(tr '[:lower:]' '[:upper:]' <<<"$page")"
  zcat "$share/man/man1/$page.1.gz" | grep -q '^\.TH '"$title"' 1 .*"Kemdra '"$upstream"'"' ||
    fail "the manual page of $page is not that of Kemdra $upstream"
done
# The package's changelog names this very version first, and the copyright is
# machine-readable with a year.
zcat "$share/doc/kemdra/changelog.Debian.gz" | head -1 | grep -q "^kemdra ($version) " ||
  fail "changelog.Debian.gz does not begin with version $version"
copyright="$share/doc/kemdra/copyright"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  fail "the copyright is not in the machine-readable format"
grep -Eq '^Copyright: [0-9]{4} ' "$copyright" || fail "the copyright has no year"

# The installed programs answer.
for program in kemdra kemdra-batch kemdra-demo; do
  [ "$(bare "$root/usr/bin/$program" --version)" = "$program $upstream" ] ||
    fail "the installed $program --version does not say $program $upstream"
  status=0
  bare "$root/usr/bin/$program" --bogus >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "the installed $program ends a bad option with $status, not 2"
done
# Without a display the window says so and how to go on, instead of aborting.
status=0
bare "$root/usr/bin/kemdra" >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" = 1 ] || fail "the installed kemdra without a display ends with $status, not 1"
grep -q "no display" "$tmp/err" && grep -q "xvfb-run" "$tmp/err" && grep -q "kemdra-batch" "$tmp/err" ||
  fail "the installed kemdra without a display does not say what to do: $(cat "$tmp/err")"
bare "$root/usr/bin/kemdra-demo" "$tmp/home/Kemdra" --positions 3 >/dev/null
[ -f "$tmp/home/Kemdra/In/1/2.txt" ] || fail "the installed kemdra-demo wrote no survey"
bare "$root/usr/bin/kemdra-batch" --root "$tmp/home/Kemdra" track 1 --format csv >"$tmp/track.csv" 2>/dev/null ||
  fail "the installed kemdra-batch could not write the demo survey's track"
[ "$(head -1 "$tmp/track.csv")" = "WKT,file,position,date,time,latitude,longitude,altitude,distance,column" ] ||
  fail "the installed kemdra-batch track has no header line"

rootdpkg -r kemdra >"$tmp/dpkg.log" 2>&1 || fail "dpkg could not remove the package: $(tail -20 "$tmp/dpkg.log")"
left="$(find "$root/usr" -type f 2>/dev/null || true)"
[ -z "$left" ] || fail "removing the package left files behind: $left"
echo "package test: $(basename "$deb") installs into a temporary root, validates, answers and removes cleanly"

# --- 4. the system itself
if [ "${KEMDRA_PACKAGE_SYSTEM_INSTALL:-1}" != 1 ] || [ "$(id -u)" -ne 0 ]; then
  echo "package test: not installed into the system (needs root; KEMDRA_PACKAGE_SYSTEM_INSTALL=0 skips it)"
  exit 0
fi
if dpkg-query -W -f='${Status}' kemdra 2>/dev/null | grep -q "ok installed"; then
  echo "package test: Kemdra is installed on this machine already; left as it is"
  exit 0
fi
trap 'apt-get remove -y -q kemdra >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$tmp/apt.log" 2>&1 ||
  fail "apt-get could not install the package: $(tail -20 "$tmp/apt.log")"
[ "$(command -v kemdra)" = /usr/bin/kemdra ] || fail "kemdra is not found on PATH after installing"
[ "$(bare kemdra --version)" = "kemdra $upstream" ] || fail "the installed kemdra --version is wrong"
[ -f /usr/share/applications/org.kemdra.kemdra.desktop ] || fail "no desktop entry in /usr/share/applications"
apt-get remove -y -q -o DPkg::Lock::Timeout=300 kemdra >"$tmp/apt.log" 2>&1 ||
  fail "apt-get could not remove the package: $(tail -20 "$tmp/apt.log")"
[ ! -e /usr/bin/kemdra ] || fail "/usr/bin/kemdra is still there after removing the package"
trap 'rm -rf "$tmp"' EXIT
echo "package test: installed into the system with apt-get, kemdra --version answered, removed"
