#!/usr/bin/env bash
# Starts the real melvaro under Xvfb with the accessibility bus, the virtual recorder
# holding a blank CD-R, and lets a script drive it: atspi_start_screen.py (the default)
# finds and presses the start screen's buttons, atspi_file_info.py opens the file
# information dialog on an MP3 file made by lame and listens to its values,
# atspi_job_dialog.py escapes the job dialog, atspi_audio_job.py runs an Audio CD job
# whose file has gone, atspi_failed_burn.py a data burn that fails (Details, Close Track).
# Scripts find the programs in MELVARO_TEST_BIN.
# Usage: atspi_test.sh BIN_DIR [SCRIPT]. Exit 77 (skipped) when the tools are missing.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
script=${2:-atspi_start_screen.py}
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher lame; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "missing python3-pyatspi"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export MELVARO_HOME=$home
export MELVARO_VREC=$home/vrec
# MELVARO_HOME is the program folder, where the program looks for its drive plug-in (a
# build tree's programs carry no library search path of their own).
ln -s "$bin/libwnaspi32.so" "$home/libwnaspi32.so"
"$bin/melvaro-vrec" load --drive 0 --medium cd-r >/dev/null
# One second of a 440 Hz tone as an MP3 file.
/usr/bin/python3 - "$home/tone.wav" <<'WAVE'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 44100)))
                           for i in range(44100)))
WAVE
lame --quiet "$home/tone.wav" "$home/tone.mp3"

cat >"$home/session.sh" <<SESSION
set -u
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=\$!
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$bin/melvaro" >"$home/melvaro.log" 2>&1 &
melvaro=\$!
MELVARO_TEST_BIN="$bin" /usr/bin/python3 "$here/$script" \$melvaro "$home/tone.mp3"
result=\$?
# The script ends the program (atspi_start_screen.py by its Close button); wait for it,
# and end it only if the check failed.
if [ \$result -eq 0 ]; then
  for _ in \$(seq 1 600); do kill -0 \$melvaro 2>/dev/null || break; sleep 0.1; done
  if kill -0 \$melvaro 2>/dev/null; then echo "melvaro did not end after Close"; result=1; fi
fi
kill \$melvaro 2>/dev/null
wait \$melvaro 2>/dev/null
kill \$launcher 2>/dev/null
wait \$launcher 2>/dev/null
[ \$result -eq 0 ] || cat "$home/melvaro.log"
exit \$result
SESSION
# The server picks a free display itself (-displayfd) and names it once it accepts
# connections: no race with other X servers of the machine over a display number.
# -noreset: an X server resets itself when its last client leaves and answers no one
# meanwhile; the bus launcher is such a client, gone just as the program connects.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 1 300); do
  [ -s "$home/display" ] && break
  kill -0 $xvfb 2>/dev/null || { cat "$home/xvfb.log"; echo "Xvfb did not start"; exit 1; }
  sleep 0.1
done
[ -s "$home/display" ] || { cat "$home/xvfb.log"; echo "Xvfb named no display"; exit 1; }
export DISPLAY=:$(head -n 1 "$home/display")
dbus-run-session -- bash "$home/session.sh"
