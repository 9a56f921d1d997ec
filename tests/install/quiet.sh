#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a checking tool on an installed file. The check passes when the tool succeeds and does not
# complain: nothing on standard error, or with "silent" nothing at all (for a tool that says
# nothing about a good file). A tool that is not installed skips the check.
# Usage: quiet.sh stderr|silent TOOL ARGS...
set -u
mode=$1
shift
command -v "$1" >/dev/null 2>&1 || {
    echo "SKIP: $1 is not installed"
    exit 77
}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
if [ $status -ne 0 ]; then
    echo "FAIL: $1 exited with status $status" >&2
    exit 1
fi
if [ -s "$err" ] || { [ "$mode" = silent ] && [ -s "$out" ]; }; then
    echo "FAIL: $1 complained" >&2
    exit 1
fi
exit 0
