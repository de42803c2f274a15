#!/usr/bin/env bash
# Tests the Debian package as a desktop gets it:
#  1. its control fields: name, version, and the dependencies a user's machine must
#     bring (the Qt libraries found by dpkg-shlibdeps, the fonts, xdg-utils);
#  2. installed with dpkg into a temporary root: every file where the desktop looks
#     for it, desktop entry and metainfo valid and pointing at what is installed,
#     the installed programs answering; removed again, nothing left behind;
#  3. as root, on a machine where Kemdra is not installed: installed into the
#     system with apt-get (so that its dependencies must resolve), `kemdra
#     --version` run from PATH, and removed again.
#     KEMDRA_PACKAGE_SYSTEM_INSTALL=0 leaves the system alone.
#   tests/package/test_package.sh build/kemdra_1.0.0_amd64.deb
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
[ "$(basename "$deb")" = "kemdra_${version}_$(dpkg-deb --field "$deb" Architecture).deb" ] ||
  fail "$(basename "$deb") is not named kemdra_<version>_<arch>.deb"
depends="$(dpkg-deb --field "$deb" Depends)"
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')"
for need in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
  fonts-liberation fonts-dejavu-core xdg-utils; do
  grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done

# --- 2. a temporary root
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
  usr/bin/kemdra_demo
  usr/share/applications/kemdra.desktop
  usr/share/metainfo/org.kemdra.kemdra.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/kemdra.svg
  usr/share/man/man1/kemdra.1.gz
  usr/share/doc/kemdra/copyright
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
desktop="$share/applications/kemdra.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop entry: $out"
[ -z "$out" ] || fail "desktop entry: $out"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not installed in /usr/bin"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon is not in the hicolor theme"
metainfo="$share/metainfo/org.kemdra.kemdra.metainfo.xml"
out="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || fail "metainfo: $out"
grep -q "successful:" <<<"$out" && fail "metainfo: $out"
grep -q '<launchable type="desktop-id">kemdra.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch kemdra.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
zcat "$share/man/man1/kemdra.1.gz" | grep -q '^\.TH KEMDRA 1 .*"Kemdra '"$version"'"' ||
  fail "the manual page is not that of Kemdra $version"

# The installed programs answer.
[ "$(bare "$root/usr/bin/kemdra" --version)" = "kemdra $version" ] ||
  fail "the installed kemdra --version does not say kemdra $version"
bare "$root/usr/bin/kemdra_demo" "$tmp/home/Kemdra" --positions 3 >/dev/null
[ -f "$tmp/home/Kemdra/In/1/2.txt" ] || fail "the installed kemdra_demo wrote no survey"
[ "$(bare "$root/usr/bin/kemdra-batch" --version)" = "kemdra-batch $version" ] ||
  fail "the installed kemdra-batch --version does not say kemdra-batch $version"
bare "$root/usr/bin/kemdra-batch" --root "$tmp/home/Kemdra" track 1 --format csv >"$tmp/track.csv" 2>/dev/null ||
  fail "the installed kemdra-batch could not write the demo survey's track"
[ "$(head -1 "$tmp/track.csv" | tr -d '\r')" = "file,position,latitude,longitude,date" ] ||
  fail "the installed kemdra-batch track has no header line"

rootdpkg -r kemdra >"$tmp/dpkg.log" 2>&1 || fail "dpkg could not remove the package: $(tail -20 "$tmp/dpkg.log")"
left="$(find "$root/usr" -type f 2>/dev/null || true)"
[ -z "$left" ] || fail "removing the package left files behind: $left"
echo "package test: $(basename "$deb") installs into a temporary root, validates, answers and removes cleanly"

# --- 3. the system itself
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
[ "$(bare kemdra --version)" = "kemdra $version" ] || fail "the installed kemdra --version is wrong"
[ -f /usr/share/applications/kemdra.desktop ] || fail "no desktop entry in /usr/share/applications"
apt-get remove -y -q -o DPkg::Lock::Timeout=300 kemdra >"$tmp/apt.log" 2>&1 ||
  fail "apt-get could not remove the package: $(tail -20 "$tmp/apt.log")"
[ ! -e /usr/bin/kemdra ] || fail "/usr/bin/kemdra is still there after removing the package"
trap 'rm -rf "$tmp"' EXIT
echo "package test: installed into the system with apt-get, kemdra --version answered, removed"
