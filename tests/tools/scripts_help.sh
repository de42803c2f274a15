#!/usr/bin/env bash
# Every script in scripts/ answers --help and -h with its usage and does nothing
# else: it runs with a PATH that holds bash and cat alone, so a script that went
# on to install, build or start anything would name a missing command on
# standard error. The scripts that take no argument refuse one with status 2.
#   tests/tools/scripts_help.sh SCRIPTS-FOLDER
set -uo pipefail
scripts="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$(command -v bash)" "$tmp/bin/bash"
ln -s "$(command -v cat)" "$tmp/bin/cat"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# run SCRIPT ARG...: its status, standard output and error, in a bare environment.
run() {
  (cd "$tmp" && env -i PATH="$tmp/bin" HOME="$tmp" "$@" >"$tmp/out" 2>"$tmp/err")
  echo $?
}

count=0
for script in "$scripts"/*; do
  if [ ! -f "$script" ] || [ ! -x "$script" ]; then continue; fi
  count=$((count + 1))
  name="scripts/$(basename "$script")"
  for option in --help -h; do
    status="$(run "$script" "$option")"
    [ "$status" -eq 0 ] || fail "$name $option ended with status $status"
    [ ! -s "$tmp/err" ] || fail "$name $option wrote to standard error: $(head -3 "$tmp/err")"
    [ "$(head -1 "$tmp/out")" = "Usage: $name" ] ||
      [[ "$(head -1 "$tmp/out")" == "Usage: $name "* ]] ||
      fail "$name $option does not begin with \"Usage: $name\": $(head -1 "$tmp/out")"
    [ "$(wc -l <"$tmp/out")" -ge 3 ] || fail "$name $option says no more than its first line"
  done
done
[ "$count" -gt 0 ] || fail "no script in $scripts"

# The scripts that take no argument: a stray one is refused before anything runs.
for name in run test screenshots; do
  status="$(run "$scripts/$name" --bogus)"
  [ "$status" -eq 2 ] || fail "scripts/$name --bogus ended with status $status, not 2"
  grep -q "not \"--bogus\"" "$tmp/err" || fail "scripts/$name --bogus does not name it: $(head -3 "$tmp/err")"
  [ ! -s "$tmp/out" ] || fail "scripts/$name --bogus wrote to standard output"
done
[ "$failures" -eq 0 ] || exit 1
echo "every script answers --help and -h without running"
