#!/usr/bin/env bash
# melvaro-cli burn-audio --sao on the virtual recorder: WAVE files of odd lengths burnt
# with --pause 0 are one uninterrupted stream (the exported tracks, joined, equal the
# joined files, only the end completed with silence); --pause puts silence between the
# tracks; the CD-Text given and taken from the files is read back by melvaro-cli cdtext;
# short tracks, a bad pause and SAO-only options without --sao are refused before
# anything is written; a cue sheet the drive refuses fails the job with the drive's
# words and leaves the disc blank.
# Usage: cli_audio_sao_test.sh BIN_DIR
set -uo pipefail
bin=$1
harness_name=cli-sao
# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

# Files of odd lengths (not whole 588-frame sectors), each with samples of its own.
python3 - "$work" <<'PY' || fail "cannot make the WAVE files"
import array, sys, wave
for name, frames, seed in (("first", 44100 * 5 + 123, 1), ("second", 44100 * 4 + 587, 2),
                           ("third", 44100 * 6 + 1, 3), ("short", 44100 * 3, 4)):
    data = array.array("h", ((i * (7 + seed) + seed * 1000) % 30000 - 15000
                             for i in range(frames * 2)))
    with wave.open("%s/%s.wav" % (sys.argv[1], name), "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(data.tobytes())
PY
joined_equal() {  # OUT_DIR: the exported tracks joined equal the three files joined
  python3 - "$work" "$1" <<'PY'
import glob, sys, wave
work, out = sys.argv[1], sys.argv[2]
src = b"".join(wave.open("%s/%s.wav" % (work, n)).readframes(1 << 30)
               for n in ("first", "second", "third"))
got = b"".join(wave.open(f).readframes(1 << 30) for f in sorted(glob.glob(out + "/track*.wav")))
assert got[:len(src)] == src, "the samples differ"
rest = got[len(src):]
assert rest == bytes(len(rest)) and len(rest) < 2352, "%d bytes after the music" % len(rest)
PY
}

# Gapless, with CD-Text from the options and the files' names.
"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 0 "burnt 3 audio tracks (1127 sectors)" "$cli" --drive 1 burn-audio --sao --pause 0 \
  --cd-text --album "Caf$(printf '\xc3\xa9') Sessions" --performer "The Band" \
  "$work/first.wav" "$work/second.wav" "$work/third.wav"
out=$("$vrec" status --drive 1)
for line in "written at once" "track 1: index 00 -150, index 01 0" \
            "track 2: index 00 375, index 01 375" "track 3: index 00 676, index 01 676"; do
  [[ "$out" == *"$line"* ]] || { echo "$out"; fail "status: no '$line'"; }
done
"$vrec" export-audio --drive 1 -o "$work/gapless" >/dev/null || fail "export-audio"
joined_equal "$work/gapless" || fail "the gapless tracks are not the joined files"
out=$("$cli" --drive 1 cdtext) || { echo "$out"; fail "cdtext"; }
for line in "disc title: Caf$(printf '\xc3\xa9') Sessions" "disc performer: The Band" \
            "track 1 title: first" "track 2 title: second" "track 3 title: third"; do
  [[ "$out" == *"$line"* ]] || { echo "$out"; fail "cdtext: no '$line'"; }
done

# An album of FLAC, Opus and MP3 files: --cd-text takes every text from their tags, the
# album's title and performer too.
flac -s -f --tag=TITLE=Dawn --tag=ARTIST=Ana --tag=ALBUM="Day Songs" --tag=COMPOSER=Ben \
  -o "$work/one.flac" "$work/first.wav" || fail "flac"
opusenc --quiet --title Noon --artist Ana --album "Day Songs" "$work/second.wav" \
  "$work/two.opus" || fail "opusenc"
lame --quiet --tt Dusk --ta Ana --tl "Day Songs" "$work/third.wav" "$work/three.mp3" ||
  fail "lame"
"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 0 "burnt 3 audio tracks" "$cli" --drive 1 burn-audio --sao --pause 0 --cd-text \
  "$work/one.flac" "$work/two.opus" "$work/three.mp3"
out=$("$cli" --drive 1 cdtext) || { echo "$out"; fail "cdtext of the tagged album"; }
for line in "disc title: Day Songs" "disc performer: Ana" "track 1 title: Dawn" \
            "track 1 composer: Ben" "track 2 title: Noon" "track 3 title: Dusk" \
            "track 3 performer: Ana"; do
  [[ "$out" == *"$line"* ]] || { echo "$out"; fail "cdtext of the tagged album: no '$line'"; }
done

# With a pause of 1.5 s each file is completed to a sector and followed by 113 sectors
# of silence; each exported track holds its file's samples.
"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 0 "burnt 3 audio tracks" "$cli" --drive 1 burn-audio --sao --pause 1.5 \
  "$work/first.wav" "$work/second.wav" "$work/third.wav"
expect 0 "track 2: index 00 376, index 01 489" "$vrec" status --drive 1
"$vrec" export-audio --drive 1 -o "$work/paused" >/dev/null || fail "export-audio"
python3 - "$work" <<'PY' || fail "the tracks with pauses"
import sys, wave
for i, n in enumerate(("first", "second", "third")):
    a = wave.open("%s/%s.wav" % (sys.argv[1], n)).readframes(1 << 30)
    b = wave.open("%s/paused/track%02d.wav" % (sys.argv[1], i + 1)).readframes(1 << 30)
    assert b[:len(a)] == a, n
    assert b[len(a):] == bytes(len(b) - len(a)) and len(b) - len(a) < 2352, n
PY
expect 1 "no CD-Text" "$vrec" export-cdtext --drive 1 -o "$work/none.dat"
expect 0 "no CD-Text" "$cli" --drive 1 cdtext

# Refused before anything is written: the disc stays blank.
"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 2 "track 2 lasts 3.00 seconds" "$cli" --drive 1 burn-audio --sao "$work/first.wav" \
  "$work/short.wav" "$work/third.wav"
expect 2 "0 to 10 seconds" "$cli" --drive 1 burn-audio --sao --pause 10.5 "$work/first.wav"
expect 2 "0 to 10 seconds" "$cli" --drive 1 burn-audio --sao --pause -1 "$work/first.wav"
expect 2 "need --sao" "$cli" --drive 1 burn-audio --cd-text "$work/first.wav"
expect 2 "need --sao" "$cli" --drive 1 burn-audio --album X "$work/first.wav"
expect 0 "disc: empty" "$vrec" status --drive 1

# A drive that refuses the cue sheet: the job fails with its words, the disc stays blank.
"$vrec" fault --drive 1 refuse-cue-sheet >/dev/null
expect 1 "INVALID FIELD IN PARAMETER LIST" "$cli" --drive 1 burn-audio --sao "$work/first.wav"
expect 0 "disc: empty" "$vrec" status --drive 1
"$vrec" fault --drive 1 clear >/dev/null
echo "cli audio sao: OK"
