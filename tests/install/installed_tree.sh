#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into an empty DESTDIR, as a packager or `sudo cmake --install` would, and checks
# that exactly the files a desktop looks for land there, and that the launcher names the
# installed program and icon.
# Usage: installed_tree.sh CMAKE BUILD_DIR DESTDIR PREFIX APP_ID
set -eu
cmake=$1 build=$2 destdir=$3 prefix=$4 id=$5
root=$destdir$prefix
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

rm -rf "$destdir" "$destdir.wanted" "$destdir.found"
# The install rewrites BUILD_DIR/install_manifest.txt, the list the user uninstalls their own
# install from (and it may be root's, from `sudo cmake --install`): moved aside and put back.
manifest=$build/install_manifest.txt
if [ -e "$manifest" ]; then
    mv "$manifest" "$manifest.user"
    trap 'mv "$manifest.user" "$manifest"' EXIT
else
    trap 'rm -f "$manifest"' EXIT
fi
DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix"

# Exactly these, so nothing is missing and nothing else (libraries, the simulator) comes along.
expected="bin/vantle-console
share/applications/$id.desktop
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/vantle-console.1.gz
share/metainfo/$id.metainfo.xml"
found=$(cd "$destdir" && find . ! -type d | sed 's|^\./||' | sort)
wanted=$(echo "$expected" | sed "s|^|${prefix#/}/|" | sort)
if [ "$found" != "$wanted" ]; then
    fail "the installed files are not the expected ones:"
    printf '%s\n' "$wanted" >"$destdir.wanted"
    printf '%s\n' "$found" >"$destdir.found"
    diff -u "$destdir.wanted" "$destdir.found" >&2 || true
fi
[ -x "$root/bin/vantle-console" ] || fail "bin/vantle-console is not executable"

# A key of the [Desktop Entry] group (an action group has keys of the same names).
desktop=$root/share/applications/$id.desktop
entry_key() {
    [ -f "$desktop" ] || return 0
    awk -v key="$1" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$desktop"
}

# Exec: a bare name is looked up in PATH, which holds PREFIX/bin; a full path must be that file.
exec_line=$(entry_key Exec)
program=${exec_line%% *}
case $program in
"") fail "the launcher has no Exec" ;;
/*) [ "$program" = "$prefix/bin/vantle-console" ] ||
        fail "Exec runs $program, not the installed $prefix/bin/vantle-console" ;;
*) [ "$program" = vantle-console ] || fail "Exec runs $program, not the installed vantle-console" ;;
esac

# Icon: a theme name, found in the hicolor theme as PREFIX/share/icons/hicolor/*/apps/NAME.*.
icon=$(entry_key Icon)
[ -n "$icon" ] || fail "the launcher has no Icon"
[ -z "$icon" ] || [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "Icon=$icon is not the installed icon $id.svg"

exit $status
