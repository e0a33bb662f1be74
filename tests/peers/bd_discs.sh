#!/usr/bin/env bash
# melvaro-cli on the virtual BD writer (drive 2): every BD kind named and sized; a test
# write on a blank BD-R refused with the disc left blank; three BD-R sessions with
# --import last, each read back by xorriso with every earlier file, sessions on whole
# clusters; a finalized BD-R; a BD-R given spare areas; a BD-RE formatted each way,
# burnt, grown by a second session and read back by xorriso and isoinfo; bad format
# requests refused with the disc untouched.
# Usage: bd_discs.sh BIN_DIR
set -uo pipefail
bin=$1
work=$(mktemp -d /tmp/melvaro-bd-XXXXXX)
trap 'rm -rf "$work"' EXIT
export MELVARO_VREC=$work/vrec
cli=$bin/melvaro-cli
vrec=$bin/melvaro-vrec
bd=2
fail() { echo "FAIL: $*" >&2; exit 1; }
# expect STATUS TEXT COMMAND...: the command exits with STATUS and prints TEXT.
expect() {
  local status=$1 text=$2
  shift 2
  local out
  out=$("$@" 2>&1)
  local got=$?
  [ "$got" = "$status" ] || { echo "$out"; fail "'$*' exited $got, expected $status"; }
  [[ "$out" == *"$text"* ]] || { echo "$out"; fail "'$*' did not say '$text'"; }
}

mkdir -p "$work/a/docs" "$work/b" "$work/c"
echo alpha > "$work/a/a.txt"
head -c 300000 /dev/urandom > "$work/a/docs/a.bin"
head -c 70001 /dev/urandom > "$work/b/b.bin"
echo gamma > "$work/c/c.txt"

# xorriso extracts the session starting at $1 of the dumped disc into $2.
extract() {
  "$vrec" dump --drive $bd -o "$work/disc.iso" >/dev/null || fail "dump"
  rm -rf "$2"
  xorriso -abort_on FAILURE -indev "stdio:$work/disc.iso" -load sbsector "$1" -osirrox on \
    -extract / "$2" >/dev/null 2>&1 || fail "xorriso cannot read the session at $1"
  chmod -R u+w "$2"
}
starts() { "$vrec" status --drive $bd | sed -n 's/^session [0-9]*: start \([0-9]*\),.*closed$/\1/p'; }
status() { "$vrec" status --drive $bd; }

"$vrec" init >/dev/null
"$vrec" drives | grep -q "^2: MELVARO VIRTUAL BD-RE 1.00" || fail "no BD writer as drive 2"

echo "== every BD kind named and sized"
# medium, name, capacity, spare areas as info tells them
while read -r medium name capacity spares; do
  "$vrec" load --drive $bd --medium "$medium" >/dev/null
  out=$("$cli" --drive $bd info 2>&1) || { echo "$out"; fail "$medium: info"; }
  [[ "$out" == *"medium: $name ($name)"* ]] || { echo "$out"; fail "$medium: not named $name"; }
  [[ "$out" == *"capacity $capacity"* ]] || { echo "$out"; fail "$medium: not $capacity blocks"; }
  [[ "$out" == *"spare areas: $spares"* ]] || { echo "$out"; fail "$medium: spares not $spares"; }
  [[ "$out" == *"write speed: 8.0x (35965 kB/s)"* ]] || { echo "$out"; fail "$medium: BD speed"; }
done <<'EOF'
bd-r BD-R 12219392 none
bd-r-dl BD-R 24438784 none
bd-re BD-RE 12219392 unformatted
bd-re-dl BD-RE 24438784 unformatted
EOF

echo "== a test write on a BD-R"
"$vrec" load --drive $bd --medium bd-r >/dev/null
before=$(status)
expect 1 "A TEST WRITE IS NOT POSSIBLE ON BD-R" "$cli" --drive $bd burn --test-write "$work/a"
[ "$(status)" = "$before" ] || fail "a refused test write changed the BD-R"
status | grep -q "^disc: empty" || fail "the BD-R is not blank after a refused test write"

echo "== three BD-R sessions"
"$cli" --drive $bd burn "$work/a" >/dev/null 2>&1 || fail "bd-r: burn 1"
"$cli" --drive $bd burn --import last "$work/b" >/dev/null 2>&1 || fail "bd-r: burn 2"
"$cli" --drive $bd burn --import last "$work/c" >/dev/null 2>&1 || fail "bd-r: burn 3"
mapfile -t s < <(starts)
[ "${#s[@]}" = 3 ] || { status; fail "bd-r: not three closed sessions"; }
status | grep -q "^disc: incomplete" || { status; fail "bd-r: the disc is not appendable"; }
rm -rf "$work/expected"
mkdir -p "$work/expected"
for i in 0 1 2; do
  [ $((s[i] % 32)) = 0 ] || fail "bd-r: session $((i + 1)) starts at ${s[$i]}, not on a cluster"
  name=$(echo a b c | cut -d' ' -f$((i + 1)))
  cp -r "$work/$name" "$work/expected/"
  extract "${s[$i]}" "$work/out"
  diff -r "$work/expected" "$work/out" || fail "bd-r: session $((i + 1)) differs"
done
expect 0 "sessions: 3" "$cli" --drive $bd info

echo "== a finalized BD-R"
"$vrec" load --drive $bd --medium bd-r >/dev/null
"$cli" --drive $bd burn --close-disc "$work/a" >/dev/null 2>&1 || fail "bd-r: burn --close-disc"
status | grep -q "^disc: complete" || { status; fail "bd-r: not finalized"; }
extract 0 "$work/out"
diff -r "$work/a" "$work/out/a" || fail "bd-r: the finalized disc differs"
expect 2 "the disc is closed" "$cli" --drive $bd burn "$work/b"

echo "== a BD-R with spare areas"
"$vrec" load --drive $bd --medium bd-r >/dev/null
expect 0 "formatted: 11826176 blocks, spare areas" "$cli" --drive $bd format
expect 0 "spare areas: 393216 blocks (user area 11826176 blocks)" "$cli" --drive $bd info
"$cli" --drive $bd burn "$work/a" >/dev/null 2>&1 || fail "bd-r with spares: burn"
before=$(status)
expect 1 "A BD-R IS FORMATTED ONLY WHILE IT IS BLANK" "$cli" --drive $bd format
[ "$(status)" = "$before" ] || fail "a refused format changed the BD-R"
extract 0 "$work/out"
diff -r "$work/a" "$work/out/a" || fail "bd-r with spares: the disc differs"

echo "== BD-RE formatted each way, burnt and grown"
# format options, the user area, info's spare areas
while read -r options blocks spares; do
  [ "$options" = "-" ] && options=
  "$vrec" load --drive $bd --medium bd-re >/dev/null
  # shellcheck disable=SC2086
  out=$("$cli" --drive $bd --progress format $options 2>&1) || { echo "$out"; fail "format $options"; }
  [[ "$out" == *"formatted: $blocks blocks"* ]] || { echo "$out"; fail "format $options: size"; }
  expect 0 "spare areas: $spares" "$cli" --drive $bd info
  "$cli" --drive $bd burn "$work/a" >/dev/null 2>&1 || fail "bd-re ($options): burn 1"
  "$cli" --drive $bd burn --import last "$work/b" >/dev/null 2>&1 || fail "bd-re ($options): burn 2"
  # The descriptors at block 0 are those of the second session: both folders.
  extract 0 "$work/out"
  diff -r "$work/a" "$work/out/a" || fail "bd-re ($options): the first session's files differ"
  diff -r "$work/b" "$work/out/b" || fail "bd-re ($options): the second session's files differ"
  isoinfo -i "$work/disc.iso" -f | grep -qi "^/B/B.BIN" || fail "bd-re ($options): isoinfo"
done <<'EOF'
- 11826176 393216 blocks (user area 11826176 blocks)
--spares=default 11826176 393216 blocks (user area 11826176 blocks)
--spares=none 12219392 none (user area 12219392 blocks)
EOF

echo "== a full format with the drive's progress"
"$vrec" load --drive $bd --medium bd-re-dl >/dev/null
out=$("$cli" --drive $bd --progress format --full 2>&1) || { echo "$out"; fail "format --full"; }
[[ "$out" == *"formatted: 23652352 blocks, spare areas"* ]] || { echo "$out"; fail "format --full"; }
grep -Eq "^progress: ([1-9]|[1-9][0-9])%$" <<<"$out" || { echo "$out"; fail "no progress shown"; }

echo "== a burn on a BD-RE never formatted formats it quickly first"
"$vrec" load --drive $bd --medium bd-re >/dev/null
"$cli" --drive $bd burn "$work/c" >/dev/null 2>&1 || fail "bd-re unformatted: burn"
expect 0 "spare areas: 393216 blocks" "$cli" --drive $bd info
extract 0 "$work/out"
diff -r "$work/c" "$work/out/c" || fail "bd-re unformatted: the disc differs"

echo "== an image burnt to each BD kind and read back"
"$cli" build-iso -o "$work/image.iso" "$work/a" >/dev/null || fail "build-iso"
for medium in bd-r bd-r-dl bd-re bd-re-dl; do
  "$vrec" load --drive $bd --medium "$medium" >/dev/null
  expect 0 "Verify OK" "$cli" --drive $bd burn-iso --verify "$work/image.iso"
  "$vrec" dump --drive $bd -o "$work/dump.iso" >/dev/null || fail "$medium: dump"
  cmp -n "$(stat -c %s "$work/image.iso")" "$work/image.iso" "$work/dump.iso" ||
    fail "$medium: the disc differs from the image"
done

echo "== bad format requests"
"$vrec" load --drive $bd --medium bd-re >/dev/null
before=$(status)
expect 2 "is neither default nor none" "$cli" --drive $bd format --spares some
expect 2 "cannot go with --spares none" "$cli" --drive $bd format --spares none --full
"$vrec" load --drive 0 --medium dvd+rw >/dev/null
expect 2 "is not a BD-RE or a BD-R" "$cli" --drive 0 format
[ "$(status)" = "$before" ] || fail "a refused format changed the BD-RE"
echo "every BD disc reads back"
