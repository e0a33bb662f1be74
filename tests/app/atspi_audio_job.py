#!/usr/bin/python3
"""Drives an Audio CD job whose only file has gone over the accessibility bus, as a user
would meet it: Burn MP3 / Audio CD, Burn Audio CD, Edit > Add files... with the WAVE file
typed into the file dialog, the file deleted, Burn, Start. The job must end with its
Discard button, heard by that name, and Discard must bring the main window back. (Such a
job used to log the skip and then hang at "Start burning." with only Abort enabled.)

Usage: atspi_audio_job.py PID MP3_FILE; the WAVE file beside the MP3 file is the one
added and deleted. Exits 0 when all of that holds; ends the program."""
import os
import signal
import sys

import pyatspi

import atspi_file_info as ui

WAVE = os.path.join(os.path.dirname(ui.MP3), "tone.wav")


def showing(node):
    try:
        return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def main():
    ui.wait_for("the program on the accessibility bus", ui.find_app)
    ui.act(ui.wait_for("Burn MP3 / Audio CD",
                       lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Burn MP3 / Audio CD")))
    ui.act(ui.wait_for("Burn Audio CD", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Burn Audio CD")))
    ui.wait_for("the main window", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Info"))
    ui.add_file(WAVE)
    os.remove(WAVE)  # the file goes, as a task file's WAVE file can
    ui.act(ui.wait_for("Burn", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Burn")))
    job = ui.wait_for("the job dialog", lambda: ui.find(pyatspi.ROLE_DIALOG, "Burn a Audio CD"))
    ui.act(ui.wait_for("Start", lambda: ui.find(pyatspi.ROLE_PUSH_BUTTON, "Start", within=job)))
    discard = ui.wait_for("the job's end: Discard", lambda: (lambda b: b if b is not None and
                          b.getState().contains(pyatspi.STATE_SENSITIVE) else None)(
                          ui.find(pyatspi.ROLE_PUSH_BUTTON, "Discard", within=job)))
    print("ended with:", discard.name)
    ui.act(discard)
    ui.wait_for("the main window back", lambda: (lambda b: b if showing(b) and not showing(
        ui.find(pyatspi.ROLE_DIALOG, "Burn a Audio CD")) else None)(
        ui.find(pyatspi.ROLE_PUSH_BUTTON, "Info")))
    os.kill(ui.PID, signal.SIGTERM)


if __name__ == "__main__":
    main()
