# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the console needs to build, run, be tested and be packaged, when
# they are missing. Sourced by the start and test scripts; works as root or through sudo.
vantle_packages=(
    cmake g++ clang make pkg-config
    libgtkmm-3.0-dev zlib1g-dev libgudev-1.0-dev
    libgtest-dev libgmock-dev umockdev libumockdev-dev
    xvfb xauth fonts-dejavu-core fonts-urw-base35 x11-utils librsvg2-common socat libxtst-dev
    desktop-file-utils appstream man-db
    dpkg-dev file help2man lintian
)

vantle_install_missing() {
    local missing=()
    local p
    for p in "${vantle_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}
