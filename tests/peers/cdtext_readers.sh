#!/usr/bin/env bash
# The CD-Text melvaro-cli burns, read by programs nobody here wrote: the virtual disc's
# lead-in packs exported as a pack file, each pack's CRC checked with Python's own
# CRC-CCITT (binascii.crc_hqx), and cdrskin's textfile_to_v07t, which checks the CRCs
# itself, shows every text of the disc and its tracks.
# Usage: cdtext_readers.sh BIN_DIR
set -uo pipefail
bin=$1
command -v cdrskin >/dev/null || { echo "cdrskin is missing (scripts/setup installs it)"; exit 1; }
work=$(mktemp -d /tmp/melvaro-cdtext-XXXXXX)
trap 'rm -rf "$work"' EXIT
export MELVARO_VREC=$work/vrec
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 - "$work" <<'PY' || fail "cannot make the WAVE files"
import array, sys, wave
for name, frames in (("Opening Theme", 44100 * 5 + 17), ("Interlude", 44100 * 4 + 300),
                     ("Finale", 44100 * 4 + 1)):
    with wave.open("%s/%s.wav" % (sys.argv[1], name), "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(array.array("h", (i % 2000 for i in range(frames * 2))).tobytes())
PY
"$bin/melvaro-vrec" load --drive 1 --medium cd-r >/dev/null
out=$("$bin/melvaro-cli" --drive 1 burn-audio --sao --pause 0 --cd-text \
  --album "Live at the Caf$(printf '\xc3\xa9')" --performer "The Quartet" \
  "$work/Opening Theme.wav" "$work/Interlude.wav" "$work/Finale.wav" 2>&1) ||
  { echo "$out"; fail "burn-audio"; }
"$bin/melvaro-vrec" export-cdtext --drive 1 -o "$work/cdtext.dat" >/dev/null ||
  fail "export-cdtext"

python3 - "$work/cdtext.dat" <<'PY' || fail "the pack file"
import binascii, sys
data = open(sys.argv[1], "rb").read()
length = data[0] << 8 | data[1]
assert length == len(data) - 2, "header length %d, file %d" % (length, len(data))
packs = data[4:]
assert len(packs) % 18 == 0
for i in range(0, len(packs), 18):
    p = packs[i:i + 18]
    crc = binascii.crc_hqx(p[:16], 0) ^ 0xFFFF
    assert crc == (p[16] << 8 | p[17]), "pack %d: CRC %04x" % (i // 18, crc)
PY

sheet=$(cdrskin textfile_to_v07t="$work/cdtext.dat" 2>&1 | iconv -f ISO-8859-1 -t UTF-8) ||
  { echo "$sheet"; fail "cdrskin cannot read the pack file"; }
for line in "Album Title         = Live at the Caf$(printf '\xc3\xa9')" \
            "Artist Name         = The Quartet" "Text Code           = 8859" \
            "First Track Number  = 1" "Last Track Number   = 3" \
            "Track 01 Title      = Opening Theme" "Track 02 Title      = Interlude" \
            "Track 03 Title      = Finale"; do
  [[ "$sheet" == *"$line"* ]] || { echo "$sheet"; fail "cdrskin shows no '$line'"; }
done
echo "cdtext readers: OK"
