#!/usr/bin/env bash
# Runs atspi_tree.py on the program in a virtual X display and a D-Bus session of
# its own, as CTest's window_accessibility_tree test.
#   run.sh PROGRAM [atspi_tree.py options]
# The display number starts from the process id, so that runs beside other
# virtual displays (other tests, other builds on the machine) do not race for :99;
# -noreset keeps the server up when the accessibility bus, its first client,
# lets go of it just as the program connects.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1024x768x24 -noreset" \
  dbus-run-session -- /usr/bin/python3 "$here/atspi_tree.py" "$@"
