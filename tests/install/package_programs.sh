#!/bin/sh
# Runs the programs as the package unpacked them, from its own folder, so that they start with
# only what the system and the package provide.
# Usage: package_programs.sh BIN_DIR VERSION
set -u
bin=$1 version=$2
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
# expect_output WANTED PROGRAM ARGS...: PROGRAM succeeds and prints a line starting with WANTED.
expect_output() {
    wanted=$1
    shift
    out=$("$@" 2>&1)
    code=$?
    printf '%s\n' "$out"
    [ $code -eq 0 ] || fail "$* exited with status $code"
    printf '%s\n' "$out" | grep -q "^$wanted" || fail "$* did not print \"$wanted\""
}
expect_output "Usage: vantle-sim" "$bin/vantle-sim" --help
exit $status
