#!/usr/bin/python3
"""Walks Kavro's windows as a screen reader sees them (AT-SPI) and says what a listener misses.

a11y_walk.py dump               prints the tree of every window of the program
a11y_walk.py check              every control has a name and a role, the windows theirs, and no
                                hint that the design left as a placeholder is read out
a11y_walk.py press NAME         runs the press action of the control named NAME
a11y_walk.py select NAME N      selects item N (from 0) of the list named NAME
a11y_walk.py count NAME         prints the number of items of the list named NAME
Exits 1 with the complaints on standard error.
"""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

# Roles a listener is told about and that say nothing without a name.
CONTROL_ROLES = {
    "push button", "check box", "text", "entry", "list", "list box", "table", "tree table",
    "label", "panel", "combo box", "radio button", "separator", "frame", "dialog",
}
PLACEHOLDER_HINTS = {"SearchString", "Dette er et hint", "Dette er også et hint"}


def program(timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and (app.get_name() or "").lower().startswith("kavro"):
                return app
        time.sleep(0.1)
    sys.exit("a11y_walk: the program is not on the accessibility bus")


def showing(acc):
    return acc.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(acc, depth=0):
    yield acc, depth
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is None:
            continue
        # The items of a list are the list's; its own name and role are what is checked.
        if acc.get_role_name() in ("list", "list box", "table", "tree table"):
            continue
        yield from walk(child, depth + 1)


def windows(app):
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None:
            yield window


def find(app, name):
    # A label and the control it names share the name; the control is meant.
    for window in windows(app):
        for acc, _ in walk(window):
            if acc.get_name() == name and showing(acc) and acc.get_role_name() != "label":
                return acc
    sys.exit("a11y_walk: no control named %r" % name)


def main():
    command = sys.argv[1]
    app = program()
    if command == "dump":
        for window in windows(app):
            for acc, depth in walk(window):
                print("%s%s %r desc=%r showing=%s actions=%s" % (
                    "  " * depth, acc.get_role_name(), acc.get_name(), acc.get_description(),
                    showing(acc),
                    [acc.get_action_name(k) for k in range(acc.get_n_actions())]
                    if acc.get_action_iface() else []))
        return 0
    if command == "press":
        acc = find(app, sys.argv[2])
        names = [acc.get_action_name(k) for k in range(acc.get_n_actions())]
        if "Press" not in names and "press" not in names:
            sys.exit("a11y_walk: %r offers no press action, only %s" % (sys.argv[2], names))
        acc.do_action(names.index("Press") if "Press" in names else names.index("press"))
        return 0
    if command == "select":
        if not find(app, sys.argv[2]).select_child(int(sys.argv[3])):
            sys.exit("a11y_walk: item %s of %r cannot be selected" % (sys.argv[3], sys.argv[2]))
        return 0
    if command == "count":
        print(find(app, sys.argv[2]).get_child_count())
        return 0
    complaints = []
    seen = 0
    for window in windows(app):
        role = window.get_role_name()
        if role not in ("frame", "dialog"):
            complaints.append("window %r is a %s, not a frame or dialog" % (window.get_name(), role))
        if not (window.get_name() or "").strip():
            complaints.append("a %s has no name" % role)
        for acc, _ in walk(window):
            if acc is window or not showing(acc):
                continue
            role = acc.get_role_name()
            name = (acc.get_name() or "").strip()
            where = "%s in %r" % (role, window.get_name())
            if role in ("filler", "unknown", "invalid", "redundant object"):
                complaints.append("a %s %r has no role a listener is told" % (where, name))
            elif role in CONTROL_ROLES and role != "separator" and not name:
                complaints.append("a %s has no name" % where)
            if (acc.get_description() or "") in PLACEHOLDER_HINTS:
                complaints.append("%s %r reads the placeholder %r" % (where, name,
                                                                     acc.get_description()))
            seen += 1
    if seen < 10:
        complaints.append("only %d controls seen" % seen)
    for complaint in complaints:
        print("a11y_walk: " + complaint, file=sys.stderr)
    return 1 if complaints else 0


if __name__ == "__main__":
    sys.exit(main())
