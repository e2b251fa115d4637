#!/usr/bin/python3
# Finds the editor's controls through the accessibility bus, so the
# end-to-end runs press buttons and pick list entries by their captions
# instead of by screen positions that change with the layout.
#
#   atspi.py press WINDOW NAME     runs the control's first action (a click)
#   atspi.py focus WINDOW NAME     gives the control the keyboard focus
#   atspi.py centre WINDOW NAME    prints "x y", the control's centre on screen
#   atspi.py names WINDOW          prints "role|name" of every control
#   atspi.py checked WINDOW NAME   exits 0 when the control is checked
#   atspi.py unchecked WINDOW NAME exits 0 when the control is there and not
#                                  checked (a missing control is no answer)
#   atspi.py settext WINDOW NAME TEXT  replaces an edit box's text
#
# WINDOW is a top-level window's caption; NAME a control's accessible name
# (its caption, or for a list entry its text), or "ROLE#N" for the N-th
# control of that role ("text#1": the first edit box) when it has no name;
# "OUTER>INNER" finds INNER inside the control OUTER ("3>text#1": the edit
# box of the combo box showing 3).
# The first match in tree order counts. Exits 1 when the window or the
# control is not there.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def children(node):
    try:
        count = node.get_child_count()
    except Exception:
        return []
    found = []
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            child = None
        if child is not None:
            found.append(child)
    return found


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def window(caption):
    # A message box may carry the caption of the window it belongs to: the
    # message box (an alert) wins, then a dialog, then any other window.
    desktop = Atspi.get_desktop(0)
    found = {}
    for app in children(desktop):
        for top in children(app):
            try:
                if top.get_name() != caption:
                    continue
                role = top.get_role_name()
                rank = 0 if role == "alert" else 1 if role == "dialog" else 2
                found.setdefault(rank, top)
            except Exception:
                continue
    return found[min(found)] if found else None


def control(top, name):
    outer, _, inner = name.partition(">")
    if inner:
        found = control(top, outer)
        return control(found, inner) if found is not None else None
    role, _, number = name.rpartition("#")
    if role and number.isdigit():
        seen = 0
        for node in walk(top):
            try:
                if node is not top and node.get_role_name() == role:
                    seen += 1
                    if seen == int(number):
                        return node
            except Exception:
                continue
        return None
    for node in walk(top):
        try:
            if node is not top and node.get_name() == name:
                return node
        except Exception:
            continue
    return None


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, caption = argv[1], argv[2]
    top = window(caption)
    if top is None:
        return 1
    if command == "names":
        for node in walk(top):
            try:
                print(f"{node.get_role_name()}|{node.get_name()}")
            except Exception:
                pass
        return 0
    if len(argv) < 4:
        return 2
    node = control(top, argv[3])
    if node is None:
        return 1
    if command == "press":
        if Atspi.Action.get_n_actions(node) < 1:
            return 1
        return 0 if Atspi.Action.do_action(node, 0) else 1
    if command == "focus":
        return 0 if Atspi.Component.grab_focus(node) else 1
    if command == "settext":
        if len(argv) < 5:
            return 2
        return 0 if Atspi.EditableText.set_text_contents(node, argv[4]) else 1
    if command == "checked":
        return 0 if node.get_state_set().contains(Atspi.StateType.CHECKED) else 1
    if command == "unchecked":
        return 1 if node.get_state_set().contains(Atspi.StateType.CHECKED) else 0
    if command == "centre":
        box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
        print(box.x + box.width // 2, box.y + box.height // 2)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
