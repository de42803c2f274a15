#!/usr/bin/env bash
# The Windows build writes the same files as the Linux build. Each case runs the
# same commands through the Linux kemdra-batch and through kemdra-batch.exe under
# Wine, each on a work root of its own made from the same input, then compares
# every file the two work roots hold byte for byte (a picture whose bytes differ
# is also compared pixel for pixel, to say what differs), and each command's
# exit status, standard output (byte for byte) and message (with the work root's
# path and the path separators of each system set aside).
#   tests/windows/same_files.sh WINDOWS_BIN LINUX_BUILD
# WINDOWS_BIN holds kemdra-batch.exe and kemdra-demo.exe with their libraries;
# LINUX_BUILD is the Linux build folder (build/). Exits 1 on any difference.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
win_bin="$(cd "$1" && pwd)"
linux="$(cd "$2" && pwd)"
# The Windows cache, its Wine prefix and wine_run.
# shellcheck source=tests/windows/wine-env
source "$here/tests/windows/wine-env"

lin_batch="$linux/src/batch/kemdra-batch"
lin_demo="$linux/tools/demo/kemdra-demo"
# The comparison runs on C:\kemdra-same, a folder of the Wine prefix.
work="$WINEPREFIX/drive_c/kemdra-same"
win_work='C:\kemdra-same'
rm -rf "$work"
mkdir -p "$work"
failures=0
report="$work/report.txt"
: >"$report"

note() { echo "$*" | tee -a "$report"; }

# The regional settings of the Wine user, set for the decimal comma and put back.
international='HKCU\Control Panel\International'
set_windows_decimal() {
  "$wine_run" reg add "$international" /v sDecimal /d "$1" /f >/dev/null 2>&1
  "$wine_run" reg add "$international" /v sThousand /d "$2" /f >/dev/null 2>&1
}

# batch CASE ARGS...: one command on both sides. The messages are kept with the
# work root written as ROOT and "/" as separator; standard output as it is.
batch() {
  local name="$1"
  shift
  local n
  n=$(($(cat "$work/$name/count") + 1))
  echo "$n" >"$work/$name/count"
  local t="$work/$name/transcript/$n"
  mkdir -p "$t"
  local status=0
  local lin_args=() win_args=() a
  for a in "$@"; do
    lin_args+=("${a//@ROOT@/$work/$name/linux}")
    win_args+=("${a//@ROOT@/$win_work\\$name\\windows}")
  done
  (cd "$work/$name" && LC_ALL="$lin_locale" "$lin_batch" --root "$work/$name/linux" "${lin_args[@]}") \
    >"$t/linux.out" 2>"$t/linux.err" || status=$?
  echo "$status" >"$t/linux.status"
  status=0
  (cd "$work/$name" && "$wine_run" "$win_bin/kemdra-batch.exe" --root "$win_work\\$name\\windows" \
    "${win_args[@]}") >"$t/windows.out" 2>"$t/windows.err" || status=$?
  echo "$status" >"$t/windows.status"
  echo "$*" >"$t/command"
  sed -e "s#$work/$name/linux#ROOT#g" "$t/linux.err" >"$t/linux.msg"
  sed -e "s#$(printf '%s' "$win_work\\$name\\windows" | sed 's#\\#\\\\#g')#ROOT#g" -e 's#\\#/#g' \
    -e 's/\r$//' "$t/windows.err" >"$t/windows.msg"
}

# demo CASE ARGS...: the demo survey of the Linux generator into both roots, so
# that both sides process the same input; the Windows generator's survey is
# compared with it on its own.
demo() {
  local name="$1"
  shift
  mkdir -p "$work/$name/linux" "$work/$name/windows" "$work/$name/generated"
  echo 0 >"$work/$name/count"
  "$lin_demo" "$work/$name/linux" "$@" >/dev/null
  cp -r "$work/$name/linux/In" "$work/$name/windows/"
  "$wine_run" "$win_bin/kemdra-demo.exe" "$win_work\\$name\\generated" "$@" >/dev/null
  if diff -r -q "$work/$name/linux/In" "$work/$name/generated/In" >/dev/null; then
    note "$name: the demo generators wrote the same survey"
  else
    note "DIFFERENT  $name: the demo generators' surveys differ:"
    diff -r -q "$work/$name/linux/In" "$work/$name/generated/In" | head -5 | tee -a "$report" || true
    failures=$((failures + 1))
  fi
  rm -rf "$work/$name/generated"
}

compare_case() {
  local name="$1"
  local t
  for t in "$work/$name/transcript/"*; do
    local what
    what="$(cat "$t/command")"
    if ! cmp -s "$t/linux.status" "$t/windows.status"; then
      note "DIFFERENT  $name: \"$what\" ends with status $(cat "$t/linux.status") on Linux, $(cat "$t/windows.status") on Windows"
      failures=$((failures + 1))
    fi
    if ! cmp -s "$t/linux.out" "$t/windows.out"; then
      note "DIFFERENT  $name: standard output of \"$what\" ($(wc -c <"$t/linux.out") and $(wc -c <"$t/windows.out") bytes)"
      cmp "$t/linux.out" "$t/windows.out" | head -1 | tee -a "$report" || true
      failures=$((failures + 1))
    fi
    if ! diff -q "$t/linux.msg" "$t/windows.msg" >/dev/null; then
      note "DIFFERENT  $name: messages of \"$what\""
      diff "$t/linux.msg" "$t/windows.msg" | head -10 | tee -a "$report" || true
      failures=$((failures + 1))
    fi
  done
  local lin="$work/$name/linux" win="$work/$name/windows"
  local files
  files="$( (cd "$lin" && find . -type f) ; (cd "$win" && find . -type f))"
  local same=0 f
  while read -r f; do
    if [ ! -e "$lin/$f" ] || [ ! -e "$win/$f" ]; then
      note "DIFFERENT  $name: $f only on $([ -e "$lin/$f" ] && echo Linux || echo Windows)"
      failures=$((failures + 1))
    elif cmp -s "$lin/$f" "$win/$f" || same_bookkeeping "$lin/$f" "$win/$f"; then
      same=$((same + 1))
    else
      case "$f" in
        *.bmp | *.png)
          local pixels
          pixels="$(compare -metric AE "$lin/$f" "$win/$f" null: 2>&1 || true)"
          note "DIFFERENT  $name: $f bytes differ; pixels differing: $pixels"
          ;;
        *)
          note "DIFFERENT  $name: $f ($(cmp "$lin/$f" "$win/$f" | head -1))"
          ;;
      esac
      failures=$((failures + 1))
    fi
  done < <(echo "$files" | sort -u)
  note "$name: $same files the same, $(ls "$work/$name/transcript" | wc -l) commands"
}

# The archive's plans and journals name the files by their identity on the file
# system (device, file number, time) and end with a check over the work root's
# path: the same on no two machines. Kemdra reads them back only on the work
# root that wrote them; the rest of each must be the same, and done.
same_bookkeeping() {
  case "$1" in *.plan | *.journal) ;; *) return 1 ;; esac
  local mask='s/\t[0-9]\+:[0-9]\+:[0-9]\+:-\?[0-9]\+/\t(identity)/g
s/^done\t[0-9a-f]\{64\}\r$/done\t(digest)\r/
s/^check\t[0-9a-f]\{64\}\r$/check\t(check)\r/'
  [ "$(sed "$mask" "$1")" = "$(sed "$mask" "$2")" ] && grep -q '^done' "$1"
}

lin_locale=C.UTF-8

# The demo survey: Generate apart and all in one, two merges into the archive,
# a listing, the track in its three formats, a deletion, the export.
demo demo --project 1
batch demo generate 1
batch demo generate 1 --all-in-one
batch demo merge 1 000 101 --archive
batch demo merge 1 010 111 212 --archive --without-first
batch demo listing 1 7
batch demo track 1 --format csv
batch demo track 1 --format geojson -o @ROOT@/track.geojson
batch demo track 1 --format kml -o @ROOT@/track.kml
batch demo delete 1 1
batch demo export 1 --to @ROOT@/Export
compare_case demo

# The decimal comma of the regional settings (on Linux, of the locale).
lin_locale=de_DE.UTF-8
set_windows_decimal , .
demo comma --project 2 --positions 120 --seed 7
batch comma generate 2 --velocity 0.3 --step 12.5
batch comma merge 2 000 101 --archive
batch comma listing 2 3
batch comma track 2 --format csv
set_windows_decimal . ,
lin_locale=C.UTF-8
compare_case comma

# A broken position file: the same failure, message and prepared files left.
demo broken --project 3 --positions 40
for side in linux windows; do
  head -n 100 "$work/broken/$side/In/3/5.txt" >"$work/broken/$side/In/3/5.txt.cut"
  mv "$work/broken/$side/In/3/5.txt.cut" "$work/broken/$side/In/3/5.txt"
done
batch broken generate 3
batch broken merge 3 000
compare_case broken

# A full archive: a dozen merged pictures, deletions that number the rest anew,
# and more merges after them.
demo archive --project 4 --positions 60
for codes in "000" "101" "010 111" "212" "000 212" "101 010" "111" "000 101 010" "212 111" "010" "101 212" "000 111"; do
  # shellcheck disable=SC2086 # one word a channel code
  batch archive merge 4 $codes --archive
done
batch archive delete 4 2 5 11
batch archive merge 4 000 010 --archive
batch archive delete 4 1
batch archive export 4 --to @ROOT@/Export
compare_case archive

if [ "$failures" -gt 0 ]; then
  echo "$failures differences; the report is $report" >&2
  exit 1
fi
echo "the same files on Linux and on Windows; the report is $report"
