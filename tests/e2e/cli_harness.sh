# What the command-line test scripts share, sourced after `bin` is set: a work folder
# removed at exit (named after $harness_name), the virtual recorder in it, the two
# programs, and fail/expect.
work=$(mktemp -d "/tmp/melvaro-${harness_name:-cli}-XXXXXX")
trap 'rm -rf "$work"' EXIT
export MELVARO_VREC=$work/vrec
cli=$bin/melvaro-cli
vrec=$bin/melvaro-vrec
fail() { echo "FAIL: $*" >&2; exit 1; }
# expect STATUS TEXT COMMAND...: the command exits with STATUS and says TEXT.
expect() {
  local status=$1 text=$2
  shift 2
  local out
  out=$("$@" 2>&1)
  local got=$?
  [ "$got" = "$status" ] || { echo "$out"; fail "'$*' exited $got, expected $status"; }
  [[ "$out" == *"$text"* ]] || { echo "$out"; fail "'$*' did not say '$text'"; }
}
