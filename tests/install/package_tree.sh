#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package into a scratch folder, as `cmake --build build --target package`
# does, and checks that it holds exactly the files `cmake --install` installs (under /usr instead
# of the install's prefix) plus those only the package brings, and the control fields a package
# manager shows. Then unpacks it into WORK/root for the checks that run what it holds.
# Usage: package_tree.sh CPACK BUILD_DIR WORK INSTALLED_ROOT DEB_NAME
set -eu
cpack=$1 build=$2 work=$3 installed=$4 name=$5
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
command -v dpkg-deb >/dev/null 2>&1 || {
    echo "SKIP: dpkg-deb is not installed"
    exit 77
}

rm -rf "$work"
# The list of files a user's own `cmake --install` placed, to uninstall them, stays theirs.
manifest=$build/install_manifest.txt
manifest_sum() { cksum "$manifest" 2>/dev/null || echo none; }
before=$(manifest_sum)
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work"
[ "$(manifest_sum)" = "$before" ] || fail "making the package rewrote $manifest"
deb=$work/${name}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || {
    echo "FAIL: no $deb; the folder holds:" >&2
    ls "$work" >&2
    exit 1
}

found=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
wanted=$({
    (cd "$installed" && find . ! -type d | sed 's|^\./|usr/|')
    cat <<LIST
usr/bin/vantle-sim
usr/share/man/man1/vantle-sim.1.gz
usr/share/doc/vantle-console/examples/99-vantle.rules
usr/share/doc/vantle-console/copyright
usr/share/doc/vantle-console/changelog.Debian.gz
LIST
} | sort)
if [ "$found" != "$wanted" ]; then
    fail "the package's files are not the install tree and the package's own:"
    printf '%s\n' "$wanted" >"$work/wanted"
    printf '%s\n' "$found" >"$work/found"
    diff -u "$work/wanted" "$work/found" >&2 || true
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
# The same bytes as installed; only the programs differ, stripped in the package.
for f in $(cd "$installed" && find share -type f); do
    [ ! -f "$root/usr/$f" ] || cmp -s "$installed/$f" "$root/usr/$f" ||
        fail "usr/$f differs from the installed $f"
done

field() { dpkg-deb -f "$deb" "$1"; }
for f in Section Priority Maintainer Homepage Description; do
    [ -n "$(field $f)" ] || fail "the package has no $f"
done
# Its dependencies are read from the programs' libraries.
case $(field Depends) in
*libgtkmm-3.0-*) ;;
*) fail "Depends does not name the gtkmm library the program links: $(field Depends)" ;;
esac
homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$root"/usr/share/metainfo/*.xml)
[ "$(field Homepage)" = "$homepage" ] ||
    fail "Homepage $(field Homepage) is not the metainfo's $homepage"

exit $status
