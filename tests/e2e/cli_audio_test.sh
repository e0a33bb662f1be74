#!/usr/bin/env bash
# melvaro-cli burn-audio on the virtual recorder: a WAVE file, an MP3 file made by lame
# and a mono 48 kHz WAVE file become three audio tracks whose exported music equals the
# first file, lame's own decoding of the second and a 44.1 kHz stereo third; a test
# write records nothing; files that cannot be burnt are refused before anything is
# written; a DVD is not written.
# Usage: cli_audio_test.sh BIN_DIR
set -uo pipefail
bin=$1
harness_name=cli-audio
# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

# Three 16-bit tones: FILE SECONDS RATE CHANNELS HZ each.
python3 - "$work" <<'PY' || fail "cannot make the WAVE files"
import array, math, sys, wave
for name, seconds, rate, channels, hz in (("one", 4.5, 44100, 2, 440),
                                          ("two-source", 5, 44100, 2, 660),
                                          ("three", 4, 48000, 1, 500),
                                          ("short", 1, 44100, 2, 550)):
    step = 2 * math.pi * hz / rate
    tone = array.array("h", (int(12000 * math.sin(step * i)) for i in range(int(seconds * rate))))
    samples = array.array("h", (v for v in tone for _ in range(channels)))
    with wave.open("%s/%s.wav" % (sys.argv[1], name), "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(samples.tobytes())
PY
# same_music SOURCE.wav TRACK.wav: the track holds the source's samples, then silence
# shorter than one sector.
same_music() {
  python3 - "$1" "$2" <<'PY'
import sys, wave
a = wave.open(sys.argv[1]).readframes(1 << 30)
b = wave.open(sys.argv[2]).readframes(1 << 30)
assert b[:len(a)] == a, "the samples differ"
rest = b[len(a):]
assert rest == bytes(len(rest)) and len(rest) < 2352, "%d bytes after the music" % len(rest)
PY
}

lame --quiet -b 128 "$work/two-source.wav" "$work/two.mp3" || fail "lame cannot encode"
lame --quiet --decode "$work/two.mp3" "$work/two-lame.wav" || fail "lame cannot decode"

"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 0 "burnt 3 audio tracks" "$cli" --drive 1 burn-audio --speed 16 \
  "$work/one.wav" "$work/two.mp3" "$work/three.wav"
out=$("$vrec" status --drive 1)
[[ "$out" == *"disc: complete"* ]] || { echo "$out"; fail "the disc is not closed"; }
[[ "$out" == *"track 3: start"*"mode audio"* ]] || { echo "$out"; fail "three audio tracks"; }
"$vrec" export-audio --drive 1 -o "$work/out" >/dev/null || fail "export-audio"
same_music "$work/one.wav" "$work/out/track01.wav" || fail "track 1 is not the WAVE file"
same_music "$work/two-lame.wav" "$work/out/track02.wav" || fail "track 2 is not lame's decoding"
python3 - "$work/out/track03.wav" <<'PY' || fail "track 3 is not four seconds of CD audio"
import sys, wave
w = wave.open(sys.argv[1])
assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (44100, 2, 2)
assert 4 * 44100 <= w.getnframes() < 4 * 44100 + 588, w.getnframes()
PY

# A track shorter than four seconds is completed with silence to four seconds (300
# sectors), and the command says so.
"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 0 "track 1: shorter than 4 seconds, 225 sectors of silence added" \
  "$cli" --drive 1 burn-audio "$work/short.wav"
rm -rf "$work/out"
"$vrec" export-audio --drive 1 -o "$work/out" >/dev/null || fail "export-audio"
python3 - "$work/short.wav" "$work/out/track01.wav" <<'PY' || fail "the short track"
import sys, wave
a = wave.open(sys.argv[1]).readframes(1 << 30)
b = wave.open(sys.argv[2]).readframes(1 << 30)
assert len(b) == 300 * 2352, len(b)
assert b[:len(a)] == a and b[len(a):] == bytes(len(b) - len(a))
PY

# A test write records nothing.
"$vrec" load --drive 1 --medium cd-rw >/dev/null
expect 0 "test-wrote 1 audio tracks" "$cli" --drive 1 burn-audio --test-write "$work/one.wav"
expect 0 "disc: empty" "$vrec" status --drive 1

# Refused before the burn: an MP3 lame cannot decode, a file that is no WAVE file,
# a file that is missing, a bad speed. The disc stays empty.
# Text is never MPEG audio; random bytes may hold frames lame decodes.
yes "this is no MPEG audio" | head -c 5000 > "$work/noise.mp3"
expect 1 "cannot decode $work/noise.mp3" "$cli" --drive 1 burn-audio "$work/one.wav" "$work/noise.mp3"
# Bytes an encoder may turn into a few blocks of noise without a complaint, and a file
# whose only frames sit inside its ID3v2 tag: neither holds an MPEG audio frame, and each
# fails its decode before any file is decoded.
python3 - "$work" <<'PY' || fail "cannot make the files without MPEG audio"
import random, sys
rng = random.Random(7)
open(sys.argv[1] + "/random.mp3", "wb").write(bytes(rng.randrange(255) for _ in range(200000)))
frame = b"\xff\xfb\x90\x00" + b"\x55" * 413
body = frame * 4
size = bytes((len(body) >> s) & 0x7F for s in (21, 14, 7, 0))
open(sys.argv[1] + "/tagged.mp3", "wb").write(b"ID3\x03\x00\x00" + size + body + b"no audio" * 500)
PY
for bad in random tagged; do
  out=$("$cli" --drive 1 burn-audio "$work/two.mp3" "$work/$bad.mp3" 2>&1)
  [ $? = 1 ] || { echo "$out"; fail "$bad.mp3 was not a failed decode"; }
  [[ "$out" == *"cannot decode $work/$bad.mp3: it holds no MPEG audio frame"* ]] ||
    { echo "$out"; fail "$bad.mp3: no failed decode named"; }
  [[ "$out" != *"decoding"* ]] || { echo "$out"; fail "$bad.mp3: a file was decoded first"; }
done
expect 0 "disc: empty" "$vrec" status --drive 1
cp "$work/two.mp3" "$work/renamed.wav"
expect 2 "renamed.wav: not a WAV, AIFF, FLAC, Ogg Vorbis or Opus file" "$cli" --drive 1 burn-audio "$work/renamed.wav"
expect 2 "cannot read $work/none.wav" "$cli" --drive 1 burn-audio "$work/none.wav"
expect 2 "CD speed factor" "$cli" --drive 1 burn-audio --speed 7000kb "$work/one.wav"
expect 0 "disc: empty" "$vrec" status --drive 1

# A DVD takes no audio tracks.
"$vrec" load --drive 0 --medium dvd-r >/dev/null
expect 1 "The disc format is not compatible with the drive." "$cli" --drive 0 burn-audio "$work/one.wav"
expect 0 "disc: empty" "$vrec" status --drive 0
echo "cli audio: OK"
