#!/usr/bin/env bash
# melvaro-cli end to end on the virtual recorder: build, burn, burn-iso, a second
# session with --import last, ls, extract, erase, verify (also one that must fail), and
# the exit status and message of every kind of bad input.
# Usage: cli_test.sh BIN_DIR
set -uo pipefail
bin=$1
harness_name=cli
# shellcheck source=cli_harness.sh
source "$(dirname "$0")/cli_harness.sh"

mkdir -p "$work/one/Photos/2026" "$work/two"
head -c 300000 /dev/urandom > "$work/one/Photos/2026/picture.jpg"
echo "first" > "$work/one/notes.txt"
echo "second" > "$work/two/more.txt"

"$vrec" load --drive 0 --medium cd-r >/dev/null
expect 0 "Verify OK" "$cli" burn --verify --label "Session One" "$work/one"
expect 0 "Verify OK" "$cli" burn --import last --verify "$work/two"
expect 0 "\\one\\Photos\\2026\\picture.jpg" "$cli" ls
expect 0 "\\more.txt" "$cli" ls --session last
out=$("$cli" ls --session 1)
[[ "$out" != *more.txt* ]] || fail "session 1 lists a file of session 2"
expect 0 "300000 bytes" "$cli" extract '\one\Photos\2026\picture.jpg' "$work/picture.jpg"
cmp "$work/picture.jpg" "$work/one/Photos/2026/picture.jpg" || fail "extracted bytes differ"
expect 0 "sessions: 2" "$cli" info

# A verify that must fail: the disc gives back a damaged block.
"$vrec" load --drive 0 --medium dvd+r >/dev/null
"$vrec" fault --drive 0 corrupt-read=200 >/dev/null
expect 1 "verify: block 200 differs" "$cli" burn --verify "$work/one"
"$vrec" fault --drive 0 clear >/dev/null

# Images: built, burnt, verified.
expect 0 "blocks" "$cli" build-iso -o "$work/image.iso" --label "An Image" "$work/one"
"$vrec" load --drive 0 --medium dvd+r >/dev/null
expect 0 "Verify OK" "$cli" burn-iso --verify "$work/image.iso"
"$vrec" dump --drive 0 -o "$work/dump.iso" >/dev/null
cmp -n "$(stat -c %s "$work/image.iso")" "$work/image.iso" "$work/dump.iso" ||
  fail "burn-iso: the disc differs from the image"

# A burn asked to keep the earlier files whose import fails writes nothing: a disc whose
# session holds no ISO 9660 volume.
"$vrec" load --drive 0 --medium dvd+r >/dev/null
yes "no file system" | head -c $((600 * 2048)) > "$work/junk.img"
expect 2 "holds neither an ISO 9660 nor a UDF volume" "$cli" burn-iso "$work/junk.img"
expect 0 "burnt" "$cli" burn-iso --force "$work/junk.img"
before=$("$vrec" status --drive 0)
expect 1 "ERROR IMPORTING SESSION 1 (ISO IMAGE NOT FOUND)): nothing was written" \
  "$cli" burn --import last "$work/two"
[ "$("$vrec" status --drive 0)" = "$before" ] || fail "a refused burn changed the disc"
# A drive that gives track starts from the pre-gap (-150 for the first track): the earlier
# files stay visible all the same.
printf '[drive]\nproduct=VIRTUAL PREGAP\ntrack-start=pregap\n' >> "$MELVARO_VREC/drives.ini"
"$vrec" load --drive 3 --medium cd-r >/dev/null
expect 0 "burnt" "$cli" --drive 3 burn "$work/one"
expect 0 "burnt" "$cli" --drive 3 burn --import last "$work/two"
expect 0 "\\one\\notes.txt" "$cli" --drive 3 ls --session last
# A test write where the medium cannot simulate one is refused before anything is sent.
"$vrec" load --drive 0 --medium dvd+rw >/dev/null
expect 1 "A TEST WRITE IS NOT POSSIBLE ON DVD+RW" "$cli" burn --test-write "$work/two"
"$vrec" status --drive 0 | grep -q "background format: not started" ||
  fail "a refused test write formatted the DVD+RW"

# Erasing a rewritable disc.
"$vrec" load --drive 0 --medium cd-rw >/dev/null
expect 0 "burnt" "$cli" burn "$work/two"
expect 0 "erased" "$cli" erase
expect 0 "disc: empty" "$cli" info
expect 2 "no medium" "$cli" --drive 1 erase
# The drive's own progress while it blanks, one line a second: a drive taking a two
# hundredth of a real one's time (a full CD-RW blank: 3 s) reports figures far ahead of
# the estimate from the time a real erase takes (a few percent by then).
printf '[drive]\nproduct=VIRTUAL SLOW\ntime-scale=0.005\n' >> "$MELVARO_VREC/drives.ini"
"$vrec" load --drive 4 --medium cd-rw >/dev/null
expect 0 "burnt" "$cli" --drive 4 burn "$work/two"
out=$("$cli" --drive 4 erase --full --progress 2>&1) || { echo "$out"; fail "erase --progress"; }
[[ "$out" == *erased* ]] || { echo "$out"; fail "erase --progress did not erase"; }
figures=$(sed -n 's/^progress: \([0-9]*\)%$/\1/p' <<<"$out")
[ -n "$figures" ] || { echo "$out"; fail "erase --progress printed no progress"; }
sort -n -c <<<"$figures" || { echo "$out"; fail "the erase's progress went back"; }
awk '$1 >= 20 && $1 <= 99 { found = 1 } END { exit !found }' <<<"$figures" ||
  { echo "$out"; fail "no progress of the drive's own while it blanked"; }
expect 0 "--progress" "$cli" erase --help

# Each drive's state: ready, no disc, the tray open; the tray toggled and closed.
"$vrec" load --drive 0 --medium cd-r >/dev/null
"$vrec" eject --drive 1 >/dev/null
"$vrec" eject --drive 2 --open >/dev/null
"$cli" devices > "$work/devices" 2>&1 || { cat "$work/devices"; fail "devices"; }
for state in "0 ready" "1 no disc" "2 tray open"; do
  n=${state%% *}
  sed -n "$((n + 1))p" "$work/devices" | grep -q "^0:$n:0,.* \[${state#* }\]$" ||
    { cat "$work/devices"; fail "devices does not show drive $n as '${state#* }'"; }
done
expect 0 "state: ready" "$cli" --drive 0 info
expect 2 "no medium in drive 0:2:0," "$cli" --drive 2 info
expect 2 ": its tray is open" "$cli" --drive 2 info
out=$("$cli" --drive 1 info 2>&1)
[[ "$out" == *"no medium in drive 0:1:0,"* && "$out" != *tray* ]] || { echo "$out"; fail "info on an empty drive"; }
expect 0 "loaded" "$cli" --drive 2 eject --toggle
expect 0 "tray: closed" "$vrec" status --drive 2
sed -n 3p <("$cli" devices 2>&1) | grep -q "\[no disc\]$" || fail "the toggled tray is not closed"
expect 0 "ejected" "$cli" --drive 2 eject --toggle
expect 0 "tray: open" "$vrec" status --drive 2
expect 0 "loaded" "$cli" --drive 2 eject --close
expect 0 "tray: closed" "$vrec" status --drive 2
expect 2 "give one" "$cli" --drive 2 eject --close --toggle
expect 0 "--toggle" "$cli" eject --help

# Bad input: exit status 2, a clear message, nothing written.
"$vrec" load --drive 0 --medium cd-r >/dev/null
expect 2 "no such file or folder" "$cli" burn "$work/missing"
expect 2 "cannot be erased" "$cli" --drive 0 erase
truncate -s 4G "$work/huge.bin"
expect 2 "not enough free space" "$cli" burn "$work/huge.bin"
truncate -s 800M "$work/big.bin"
expect 2 "not enough free space" "$cli" burn "$work/big.bin"
expect 2 "no drive 7" "$cli" --drive 7 burn "$work/two"
"$vrec" eject --drive 0 >/dev/null
expect 2 "no medium" "$cli" --drive 0 burn "$work/two"
"$vrec" load --drive 0 --medium "cd-rom:$work/image.iso" >/dev/null
expect 2 "cannot be written" "$cli" --drive 0 burn "$work/two"
"$vrec" load --drive 0 --medium cd-r >/dev/null
expect 2 "usage" "$cli" burn
# A file the disc cannot take as well is named, with its control characters shown,
# and nothing is written.
mkdir -p "$work/dup1" "$work/dup2"
echo one > "$work/dup1/"$'tab\tname.txt'
echo two > "$work/dup2/"$'tab\tname.txt'
expect 1 "not added to the disc: $work/dup2/tab\x09name.txt" "$cli" burn \
  "$work/dup1/"$'tab\tname.txt' "$work/dup2/"$'tab\tname.txt'
expect 2 "usage" "$cli" frobnicate
expect 2 "no command frobnicate" "$cli" frobnicate
# Every command has its own help; an error names the option or operand at fault, and
# options take their value as "--name VALUE" or "--name=VALUE".
for command in devices info build-iso burn burn-iso erase ls extract audio-info; do
  expect 0 "melvaro-cli $command" "$cli" "$command" --help
done
expect 0 "--close-disc" "$cli" burn --help
expect 0 "--force" "$cli" burn-iso --help
expect 0 "--full" "$cli" erase -h
expect 2 "--speed" "$cli" burn --speed fast "$work/two"
expect 2 "--frob" "$cli" burn --frob "$work/two"
expect 2 "--output is required" "$cli" build-iso "$work/two"
expect 2 "PATH is required" "$cli" build-iso -o "$work/none.iso"
expect 2 "--session" "$cli" ls --session 0
expect 2 "--import" "$cli" burn --import first "$work/two"
expect 2 "--transport" "$cli" --transport scsi devices
expect 2 "not expected: $work/x" "$cli" burn-iso "$work/image.iso" "$work/x"
expect 0 "blocks" "$cli" build-iso --output="$work/equals.iso" --label=Equals -- "$work/two"
isoinfo -d -i "$work/equals.iso" | grep -q "^Volume id: EQUALS" || fail "--label=VALUE not taken"
expect 1 "no file system" "$cli" extract '\nothing.txt' "$work/x"
"$vrec" status --drive 0 | grep -q "^disc: empty" || fail "a refused job wrote to the disc"
echo "every command behaves"
