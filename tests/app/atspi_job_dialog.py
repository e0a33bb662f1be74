#!/usr/bin/python3
"""Drives Melvaro's job dialog over the accessibility bus as a keyboard user would: the
image task's Burn .ISO opens the job dialog (the main window goes), Esc closes it, and a
window must be on screen again, the main window; the program is then ended. Before Esc closed the dialog through its close event, Esc left the program
running with no window at all.

Usage: atspi_job_dialog.py PID. Exits 0 when all of that holds."""
import os
import signal
import sys
import time

import pyatspi

import atspi_start_screen as bus

ESCAPE_KEYSYM = 0xFF1B


def showing_windows(pid):
    app = bus.find_app(pid)
    if app is None:
        return []
    names = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        try:
            if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                names.append((window.getRoleName(), window.name))
        except Exception:
            continue
    return names


def buttons_of(pid):
    app = bus.find_app(pid)
    return bus.showing_buttons(app) if app is not None else {}


def button_named(pid, part):
    for name, node in buttons_of(pid).items():
        if name and part in name:
            return node
    return None


def main():
    pid = bus.PID
    buttons = bus.wait_for("the start screen's buttons",
                           lambda: (lambda b: b if "Build / Burn .ISO" in b else None)(
                               buttons_of(pid)))
    bus.press(buttons["Build / Burn .ISO"])
    burn = bus.wait_for("the main window's Burn ISO button",
                        lambda: button_named(pid, "Burn ISO"))
    bus.press(burn)
    bus.wait_for("the job dialog", lambda: any(
        name == "Burn .ISO to CD" for _, name in showing_windows(pid)))
    print("shown:", showing_windows(pid))
    # Esc goes to the window with the keyboard focus: the dialog, just shown.
    time.sleep(1)
    pyatspi.Registry.generateKeyboardEvent(ESCAPE_KEYSYM, None, pyatspi.KEY_SYM)
    bus.wait_for("the dialog gone and the main window back", lambda: (lambda w: w if w and all(
        name != "Burn .ISO to CD" for _, name in w) else None)(showing_windows(pid)))
    windows = showing_windows(pid)
    print("after Esc:", windows)
    if not any(name.startswith("Melvaro") for _, name in windows):
        sys.exit("no window of the program on screen after Esc: " + repr(windows))
    # The program has no command that ends it from the main window; it is ended here.
    os.kill(pid, signal.SIGTERM)


if __name__ == "__main__":
    main()
