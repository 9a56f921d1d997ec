#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs lintian on the package: it passes with no error and no warning, but those listed here.
# Usage: lintian_clean.sh WORK DEB_NAME (the package is WORK/DEB_NAME_ARCH.deb)
set -u
command -v lintian >/dev/null 2>&1 || {
    echo "SKIP: lintian is not installed"
    exit 77
}
# One tag a line, with why it stays.
explained='
initial-upload-closes-no-bugs   the package is not uploaded to Debian: there is no ITP bug to close
'
tags=$(echo "$explained" | awk 'NF { printf "%s%s", sep, $1; sep = "," }')
lintian --fail-on error,warning --suppress-tags "$tags" "$1/${2}_$(dpkg --print-architecture).deb"
status=$?
[ $status -eq 0 ] || echo "FAIL: lintian found errors or warnings (status $status)" >&2
exit $status
