#!/usr/bin/python3
"""The window as a screen reader sees it: the accessibility tree read through
AT-SPI from the running program.

    atspi_tree.py KEMDRA [--dump FILE]

Starts KEMDRA on the X display of the environment (xvfb-run) with a temporary
home, reads the tree of its window over the accessibility bus (the D-Bus session
of dbus-run-session), and checks that every control that takes the keyboard
focus has a role and a name, and that the controls whose own text says nothing
(the number boxes, the step buttons, the two radio buttons of the frame) carry
the names that say what they are. --dump writes the tree's roles, names and
descriptions to FILE. Exits 0 when every check holds, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

# What a reader must find, by name, with the role it must have.
EXPECTED = {
    "Profile": "push button",
    "Projects, position files and pictures": "list",
    "Kemdra": "frame",
    "Picture view": "image",
    "V, m/s": "text",
    "Step, cm": "text",
    "X": "text",
    "Y": "text",
    "Y0": "text",
    "Y*": "text",
    "V, m/s up": "push button",
    "V, m/s down": "push button",
    "Step, cm up": "push button",
    "Step, cm down": "push button",
    "X up": "push button",
    "X down": "push button",
    "Y up": "push button",
    "Y down": "push button",
    "Y0 up": "push button",
    "Y0 down": "push button",
    "Y* up": "push button",
    "Y* down": "push button",
    "Poz": "radio button",
    "NoPoz": "radio button",
    "Track without vertical exaggeration": "radio button",
    "Track exaggerated by Y*": "radio button",
    "Picture": "menu item",
    "Config": "menu item",
    "Help": "menu item",
}

# Roles that tell a reader nothing about what a control is.
MEANINGLESS_ROLES = {pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_FILLER}


def find_application(name, process, seconds):
    """The accessible application of the started program, once it is on the bus."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended with {process.returncode} before it showed its window")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.name == name and app.childCount > 0:
                    return app
            except Exception:  # an application leaving the bus meanwhile
                continue
        time.sleep(0.2)
    raise RuntimeError(f"{name} did not appear on the accessibility bus within {seconds} s")


def walk(node, depth=0):
    """Every node below node, with its depth, parents first."""
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--dump", help="write the tree's roles, names and descriptions here")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="kemdra-atspi-")
    env = dict(os.environ)
    env.update(
        HOME=home,
        QT_QPA_PLATFORM="xcb",
        # Qt offers its tree on the bus when asked to, whether or not a screen
        # reader has said it is running.
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        QT_ACCESSIBILITY="1",
    )
    process = subprocess.Popen([args.program], env=env, stderr=subprocess.PIPE, text=True)
    failures = []
    try:
        app = find_application(os.path.basename(args.program), process, 60)
        # The tree fills as the window is built; wait until it stops growing.
        size = -1
        for _ in range(50):
            nodes = list(walk(app))
            if len(nodes) == size:
                break
            size = len(nodes)
            time.sleep(0.2)

        lines = []
        found = {}
        for node, depth in nodes:
            role = node.getRole()
            role_name = node.getRoleName()
            name = node.name or ""
            # The application's own description is the path it was started from.
            description = (node.description or "") if depth > 0 else ""
            states = node.getState()
            focusable = states.contains(pyatspi.STATE_FOCUSABLE)
            lines.append(
                "  " * depth
                + f"[{role_name}] \"{name}\""
                + (f" - {description}" if description else "")
                + (" (focusable)" if focusable else "")
            )
            found.setdefault(name, role_name)
            if focusable and role in MEANINGLESS_ROLES:
                failures.append(f"a focusable control has no meaningful role: [{role_name}] \"{name}\"")
            if focusable and not name.strip():
                parent = node.parent
                where = f"[{parent.getRoleName()}] \"{parent.name}\"" if parent else "the top"
                failures.append(f"a focusable [{role_name}] has no name (under {where})")

        for name, role in EXPECTED.items():
            if name not in found:
                failures.append(f"no control is named \"{name}\"")
            elif role and found[name] != role:
                failures.append(f"\"{name}\" is a [{found[name]}], not a [{role}]")

        if args.dump:
            with open(args.dump, "w", encoding="utf-8") as out:
                out.write("\n".join(lines) + "\n")
        print(f"atspi_tree: {len(nodes)} accessible objects read from the running window")
    except Exception as error:  # the bus or the program failed: say what, fail
        failures.append(str(error))
    finally:
        process.terminate()
        try:
            _, err = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
        subprocess.run(["rm", "-rf", home], check=False)

    for failure in failures:
        print("atspi_tree: " + failure, file=sys.stderr)
    if failures and err:
        print("atspi_tree: the program said:\n" + err, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
