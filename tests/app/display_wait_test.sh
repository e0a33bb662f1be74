#!/usr/bin/env bash
# The real melvaro started before its X display answers: it waits for the display and
# comes up on it (an X server that resets itself as its last client leaves answers no one
# for a moment, and Qt would end the program with an abort); a display that never answers
# ends the program with a message and exit status 1, not an abort.
# Usage: display_wait_test.sh BIN_DIR. Exit 77 (skipped) when Xvfb or xwininfo is missing.
set -euo pipefail
bin=$1
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done
home=$(mktemp -d)
melvaro="" xvfb="" windows=""
cleanup() {
  [ -z "$melvaro" ] || kill -9 "$melvaro" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export MELVARO_HOME=$home MELVARO_VREC=$home/vrec QT_QPA_PLATFORM=xcb
ln -s "$bin/libwnaspi32.so" "$home/libwnaspi32.so"
"$bin/melvaro-vrec" load --drive 0 --medium cd-r >/dev/null
# Two display numbers no X server of this machine uses.
free=()
for n in $(seq $((200 + $$ % 300)) 600); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || free+=("$n")
  [ ${#free[@]} -eq 2 ] && break
done
later=${free[0]} never=${free[1]}

# The display comes up two seconds after the program.
DISPLAY=:$later "$bin/melvaro" >"$home/later.log" 2>&1 &
melvaro=$!
sleep 2
Xvfb ":$later" -noreset -screen 0 1280x1024x24 -nolisten tcp 2>"$home/xvfb.log" &
xvfb=$!
up=""
for _ in $(seq 1 300); do
  kill -0 "$melvaro" 2>/dev/null || break
  windows=$(DISPLAY=:$later xwininfo -root -tree 2>&1 || true)
  # Any window of the program: the start screen, or a message it has to give first.
  if grep -q '("melvaro" "Melvaro")' <<<"$windows"; then up=1; break; fi
  sleep 0.1
done
if [ -z "$up" ]; then
  status=running
  kill -0 "$melvaro" 2>/dev/null || { wait "$melvaro" && status=0 || status=$?; }
  echo "melvaro did not come up on a display that answered late (status $status)"
  echo "$windows" | tail -5
  cat "$home/later.log"
  exit 1
fi

# A display that never answers.
status=0
DISPLAY=:$never timeout 60 "$bin/melvaro" >"$home/never.log" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "the X display :$never does not answer" "$home/never.log"; then
  echo "without a display melvaro ended with status $status:"
  cat "$home/never.log"
  exit 1
fi
echo "melvaro waited for a late display and ended cleanly without one"
