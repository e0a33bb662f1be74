#!/usr/bin/env bash
# melvaro-cli burn-audio on the virtual recorder with files of the formats the writer
# decodes itself: a FLAC and an AIFF file give the source's samples exactly, an Ogg Vorbis
# file what oggdec hears in it (within one step), an Opus file (48 kHz) its exact length
# at 44.1 kHz; audio-info tells their format, length and tags; a FLAC file cut short is
# refused before anything is written.
# Usage: cli_audio_formats_test.sh BIN_DIR
set -uo pipefail
bin=$1
harness_name=cli-formats
# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

cd "$work" || fail "no work folder"
sox -n -r 44100 -c 2 -b 16 source.wav synth 4.7 sine 440 sine 660 vol 0.5 || fail "sox"
flac -s -T TITLE=Flac -T ARTIST=Someone -o a.flac source.wav || fail "flac"
sox source.wav b.aiff || fail "sox aiff"
oggenc -Q -o c.ogg source.wav && oggdec -Q -o c-oggdec.wav c.ogg || fail "oggenc/oggdec"
opusenc --quiet --title Opus source.wav d.opus || fail "opusenc"
head -c 20000 a.flac > cut.flac

"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 0 "burnt 4 audio tracks" "$cli" --drive 1 burn-audio a.flac b.aiff c.ogg d.opus
"$vrec" export-audio --drive 1 -o "$work/out" >/dev/null || fail "export-audio"
python3 - <<'PY' || fail "the tracks are not the files' music"
import array, wave
def samples(name):
    w = wave.open(name)
    assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (44100, 2, 2), name
    return array.array("h", w.readframes(1 << 30))
source = samples("source.wav")
frames = len(source) // 2
sectors = (frames + 587) // 588
for n in (1, 2):  # FLAC and AIFF: the source, then silence to the sector's end
    t = samples("out/track%02d.wav" % n)
    assert len(t) == sectors * 588 * 2, (n, len(t))
    assert t[:len(source)] == source, "track %d differs" % n
    assert not any(t[len(source):]), "track %d: no silence after the music" % n
ogg = samples("c-oggdec.wav")
t = samples("out/track03.wav")
assert len(ogg) == len(source) and len(t) == sectors * 588 * 2, (len(ogg), len(t))
assert max(abs(a - b) for a, b in zip(t, ogg)) <= 1, "track 3 is not what oggdec hears"
t = samples("out/track04.wav")  # Opus: 48 kHz made 44.1 kHz again, the same length
assert len(t) == sectors * 588 * 2, len(t)
assert max(abs(v) for v in t) > 8000, "track 4 is silent"
PY

expect 0 "Format: FLAC" "$cli" audio-info a.flac
expect 0 "Title: Flac" "$cli" audio-info a.flac
expect 0 "Artist: Someone" "$cli" audio-info a.flac
expect 0 "Length: 207270 CD frames, 353 sectors (4.700 s)" "$cli" audio-info a.flac
expect 0 "Format: Opus" "$cli" audio-info d.opus
expect 0 "Sample rate: 48000 Hz" "$cli" audio-info d.opus
expect 0 "Title: Opus" "$cli" audio-info d.opus
expect 0 "Format: WAV" "$cli" audio-info source.wav
expect 2 "cut.flac: the FLAC file is damaged" "$cli" audio-info cut.flac

"$vrec" load --drive 1 --medium cd-r >/dev/null
expect 2 "cut.flac: the FLAC file is damaged" "$cli" --drive 1 burn-audio a.flac cut.flac
expect 0 "disc: empty" "$vrec" status --drive 1
echo "cli audio formats: OK"
