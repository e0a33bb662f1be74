#!/usr/bin/env bash
# melvaro-cli's verify compares the disc with the stream that was written, not with the
# sources read again: a source removed once the burn has read it does not matter, and
# the digest printed is the SHA-256 of the session's blocks as the disc holds them. The
# drive writes at 300 kB/s, so the burn is still running when the file is removed once
# writing has begun (every source has been read by then: the image is smaller than the
# cache). An image whose size is no multiple of 32 KiB verifies without its padding, and
# build-iso's .sha256 file passes sha256sum -c.
# Usage: cli_verify_test.sh BIN_DIR
set -uo pipefail
bin=$1
work=$(mktemp -d /tmp/melvaro-cli-verify-XXXXXX)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
pid=
export MELVARO_VREC=$work/vrec
cli=$bin/melvaro-cli
vrec=$bin/melvaro-vrec
fail() { echo "FAIL: $*" >&2; exit 1; }

"$vrec" init >/dev/null || fail "init"
sed -i '0,/^throughput=.*/s//throughput=300/' "$MELVARO_VREC/drives.ini"
"$vrec" load --drive 0 --medium dvd+r >/dev/null || fail "load"
mkdir -p "$work/src"
head -c 2000000 /dev/urandom > "$work/src/first.bin"
echo "read once" > "$work/src/gone.txt"
"$cli" --drive 0 --progress burn --verify "$work/src" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 1 600); do
  grep -q "^progress:" "$work/err" && break
  sleep 0.1
done
grep -q "^progress:" "$work/err" || fail "the burn did not start: $(cat "$work/err")"
rm "$work/src/gone.txt"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$work/out" "$work/err"; fail "exited $status, expected 0"; }
grep -q "^burnt" "$work/out" || fail "the burn itself did not succeed"
line=$(grep "^Verify OK: " "$work/out") || { cat "$work/out"; fail "no Verify OK line"; }
blocks=$(sed -n 's/^Verify OK: \([0-9]*\) blocks, SHA-256 \([0-9a-f]\{64\}\)$/\1/p' <<<"$line")
digest=${line##* }
[ -n "$blocks" ] || fail "the success line is not '$line'"
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null
[ "$(head -c $((blocks * 2048)) "$work/disc.iso" | sha256sum | cut -d' ' -f1)" = "$digest" ] ||
  fail "the digest is not that of the session's $blocks blocks"
echo "verified against the stream written"

# An image of 301 blocks and a part of one: the DVD's write adds zeros up to its 16-block
# unit, which the verify leaves out; the digest is the image file's own.
"$cli" build-iso -o "$work/image.iso" "$work/src" >/dev/null || fail "build-iso"
(cd "$work" && sha256sum -c image.iso.sha256 >/dev/null) || fail "image.iso.sha256 does not check"
grep -qE "^[0-9a-f]{64}  image.iso$" "$work/image.iso.sha256" || fail "not sha256sum's form"
"$cli" build-iso --cached -o "$work/cached.iso" "$work/src" >/dev/null || fail "build-iso --cached"
(cd "$work" && sha256sum -c cached.iso.sha256 >/dev/null) || fail "cached.iso.sha256 does not check"
"$cli" build-iso --no-checksum -o "$work/plain.iso" "$work/src" >/dev/null || fail "--no-checksum"
[ -e "$work/plain.iso.sha256" ] && fail "--no-checksum wrote a checksum file"
head -c 1000 /dev/urandom >> "$work/image.iso"
[ $(( $(stat -c %s "$work/image.iso") % 32768 )) != 0 ] || fail "the image is a multiple of 32 KiB"
sed -i '0,/^throughput=.*/s//throughput=unlimited/' "$MELVARO_VREC/drives.ini"
for medium in dvd+r cd-r; do
  "$vrec" load --drive 0 --medium $medium >/dev/null
  out=$("$cli" --drive 0 burn-iso --force --verify "$work/image.iso" 2>&1) ||
    { echo "$out"; fail "burn-iso --verify of an odd-sized image on $medium"; }
  [[ "$out" == *"SHA-256 $(sha256sum "$work/image.iso" | cut -d' ' -f1)"* ]] ||
    { echo "$out"; fail "the digest on $medium is not the image file's"; }
done
echo "an image that ends within a DVD's write unit verifies"
