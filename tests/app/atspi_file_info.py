#!/usr/bin/python3
"""Reaches the file information dialog of the real program through the accessibility
bus, as a screen reader user does: Burn MP3 / Audio CD, Burn MP3 disc, Edit > Add
files... with the file typed into the file dialog, the row selected, Info. Every value
of the dialog must be heard with its caption: a label named "Duration: 0:00:01 (1
seconds)" beside the caption's own label "Duration:", never a value named by its
caption alone.

Usage: atspi_file_info.py PID MP3_FILE. Exits 0 when all of that holds; ends the program."""
import os
import re
import signal
import sys
import time

import pyatspi

PID = int(sys.argv[1])
MP3 = sys.argv[2]
PATIENCE_S = 120
CAPTIONS = ["File Name:", "Duration:", "Version:", "Flags:", "Parameters:", "Internal:"]


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == PID:
                return app
        except Exception:
            pass
    return None


def walk(node, showing_only=True):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        try:
            if child is None:
                continue
            if showing_only and not child.getState().contains(pyatspi.STATE_SHOWING):
                continue
        except Exception:
            continue
        yield from walk(child, showing_only)


def find(role, name, showing_only=True, within=None):
    root = within if within is not None else find_app()
    if root is None:
        return None
    for node in walk(root, showing_only):
        try:
            if node.getRole() == role and (name is None or node.name == name):
                return node
        except Exception:
            continue
    return None


def wait_for(what, probe):
    deadline = time.monotonic() + PATIENCE_S
    while time.monotonic() < deadline:
        try:
            result = probe()
        except Exception:
            result = None
        if result:
            return result
        time.sleep(0.2)
    sys.exit("never appeared: " + what)


def act(node, names=("Press", "press", "click", "Toggle", "toggle")):
    """Runs the node's action. An action that opens a modal dialog answers only when the
    dialog closes: the call's time-out is not a failure, the dialog is up."""
    action = node.queryAction()
    index = 0
    for i in range(action.nActions):
        if action.getName(i) in names:
            index = i
            break
    try:
        action.doAction(index)
    except Exception as error:
        if "Did not receive a reply" not in str(error):
            raise


def add_file(path):
    """Edit > Add files... with `path` typed into the file dialog; returns when the burning
    list holds a row. The menu's entry is there while the menu is closed. Its file dialog
    is modal: the action answers when the dialog closes, so it is not waited for."""
    entry = wait_for("Add files...", lambda: find(pyatspi.ROLE_MENU_ITEM, "Add files...", False))
    pyatspi.setTimeout(1000, 15000)
    act(entry)
    pyatspi.setTimeout(25000, 15000)
    dialog = wait_for("the file dialog", lambda: find(pyatspi.ROLE_DIALOG, "Add files"))
    entry = wait_for("the file name box", lambda: find(pyatspi.ROLE_TEXT, "File name:", within=dialog))
    entry.queryEditableText().setTextContents(path)
    act(wait_for("Open", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Open", within=dialog)))
    return wait_for("the row in the burning list", lambda: (lambda t: t if t is not None and
                    t.queryTable().nRows > 0 else None)(
                    find(pyatspi.ROLE_TABLE, "Burning List - Destination Disc")))


def main():
    wait_for("the program on the accessibility bus", find_app)
    act(wait_for("Burn MP3 / Audio CD", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Burn MP3 / Audio CD")))
    act(wait_for("Burn MP3 disc", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Burn MP3 disc")))
    wait_for("the main window", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Info"))
    table = add_file(MP3)
    table.queryTable().addRowSelection(0)
    act(wait_for("Info", lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Info")))
    info = wait_for("the information dialog",
                    lambda: find(pyatspi.ROLE_DIALOG, "Information of the Audio File"))
    labels = wait_for("the duration", lambda: (lambda ls: ls if any(
        n.startswith("Duration: ") for n, _ in ls) else None)(
        [(n.name, n) for n in walk(info) if n.getRole() == pyatspi.ROLE_LABEL]))
    failures = []
    names = [n for n, _ in labels]
    for caption in CAPTIONS:
        values = [n for n in names if n.startswith(caption + " ") and len(n) > len(caption) + 1]
        # The caption's own label, and the value's label named by the caption and the value.
        if names.count(caption) != 1 or len(values) != 1:
            failures.append("%r: labels %r" % (caption, [n for n in names if n.startswith(caption)]))
            continue
        print("heard:", values[0])
    if "File Name: " + MP3 not in names:
        failures.append("the file's name is not heard: %r" % names)
    if not any(re.fullmatch(r"Duration: 0:00:0[12] \([12] seconds\)", n) for n in names):
        failures.append("the duration is not heard: %r" % names)
    os.kill(PID, signal.SIGTERM)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
