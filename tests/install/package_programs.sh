#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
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
# expect_line LINE PROGRAM ARGS...: PROGRAM succeeds and prints a line that matches LINE (a basic
# regular expression) whole. Without a display, so a program that would open a window instead
# ends with an error rather than waits.
expect_line() {
    wanted=$1
    shift
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>&1)
    code=$?
    printf '%s\n' "$out"
    [ $code -eq 0 ] || fail "$* exited with status $code"
    printf '%s\n' "$out" | grep -qx "$wanted" || fail "$* did not print \"$wanted\""
}
expect_line "vantle-console $version" "$bin/vantle-console" --version
expect_line "Usage: vantle-sim .*" "$bin/vantle-sim" --help
exit $status
