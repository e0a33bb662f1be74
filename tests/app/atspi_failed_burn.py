#!/usr/bin/python3
"""Drives a data burn that fails with a write error over the accessibility bus: Burn MP3
/ Audio CD, Burn MP3 disc, Edit > Add files... with the MP3 file, a DVD-R in the virtual
drive set to fail a write, Burn, Start. The job must end with Discard and with Close Track offered for
the session it left open; Details must show the drive's own report of the failed write
(its sense text); Close Track must close the session on the disc. (A failed burn used to
show one line of error, and Close Track stayed disabled over an unfinished session.)

Usage: atspi_failed_burn.py PID MP3_FILE, with MELVARO_TEST_BIN naming the programs'
folder. Exits 0 when all of that holds; ends the program."""
import os
import signal
import subprocess
import sys

import pyatspi

import atspi_file_info as ui

VREC = os.path.join(os.environ["MELVARO_TEST_BIN"], "melvaro-vrec")


def vrec(*args):
    return subprocess.run([VREC, *args], check=True, capture_output=True, text=True).stdout


def sensitive(node):
    try:
        return node is not None and node.getState().contains(pyatspi.STATE_SENSITIVE)
    except Exception:
        return False


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def main():
    ui.wait_for("the program on the accessibility bus", ui.find_app)
    ui.act(ui.wait_for("Burn MP3 / Audio CD",
                       lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Burn MP3 / Audio CD")))
    ui.act(ui.wait_for("Burn MP3 disc", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Burn MP3 disc")))
    ui.wait_for("the main window", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Info"))
    ui.add_file(ui.MP3)
    # A DVD-R: a CD track cut short of four seconds could not be closed at all.
    vrec("load", "--drive", "0", "--medium", "dvd-r")
    vrec("fault", "--drive", "0", "write-error-at=60")
    ui.act(ui.wait_for("Burn", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Burn")))
    job = ui.wait_for("the job dialog", lambda: ui.find(pyatspi.ROLE_DIALOG, "Burn a MP3 disc"))
    pyatspi.setTimeout(1000, 15000)  # the error's message box is modal
    ui.act(ui.wait_for("Start", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Start", within=job)))
    # The error is told in a message box first; OK closes it.
    ok = ui.wait_for("the error's message box", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "OK"))
    ui.act(ok)
    pyatspi.setTimeout(25000, 15000)
    ui.wait_for("the job's end: Discard", lambda: (lambda b: b if sensitive(b) else None)(
        ui.find(pyatspi.ROLE_PUSH_BUTTON, "Discard", within=job)))
    close_track = ui.find(pyatspi.ROLE_PUSH_BUTTON, "Close Track", within=job)
    if not sensitive(close_track):
        sys.exit("Close Track is not offered for the unfinished session")
    status = vrec("status", "--drive", "0")
    if "last session incomplete" not in status:
        sys.exit("the failed burn left no unfinished session:\n" + status)

    ui.act(ui.wait_for("Details", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Details", within=job)))
    reports = ui.wait_for("the drive's reports",
                          lambda: ui.find(pyatspi.ROLE_TEXT, "The drive's reports"))
    heard = ui.wait_for("the failed write's sense text", lambda: (lambda t: t if "MEDIUM ERROR" in t
                        else None)(text_of(reports)))
    print("details:", [line for line in heard.splitlines() if "MEDIUM ERROR" in line][0])
    ui.act(ui.wait_for("the details' Close", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Close")))

    vrec("fault", "--drive", "0", "clear")
    ui.act(close_track)
    ui.wait_for("the session closed", lambda: (lambda s: s if "last session incomplete" not in s
                else None)(vrec("status", "--drive", "0")))
    ui.wait_for("Close Track done", lambda: (lambda b: b if sensitive(b) else None)(
        ui.find(pyatspi.ROLE_PUSH_BUTTON, "Discard", within=job)))
    print("after Close Track:", [line for line in vrec("status", "--drive", "0").splitlines()
                                 if line.startswith("disc:")])
    os.kill(ui.PID, signal.SIGTERM)


if __name__ == "__main__":
    main()
