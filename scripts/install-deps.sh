#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its tools need.
set -euo pipefail
packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    qt6-base-dev qt6-base-dev-tools libsqlite3-dev sqlite3
    # The results charts; their CMake package needs the OpenGL module's.
    qt6-charts-dev libqt6opengl6-dev
    cups cups-client cups-bsd cups-ipp-utils printer-driver-cups-pdf poppler-utils
    libxlsxwriter-dev python3-openpyxl libzip-dev
    xvfb xdotool x11-utils xauth xclip openbox imagemagick time bc
    # The Debian package and its test: icons rendered from SVG, dependencies computed by
    # dpkg-shlibdeps (CPack finds the programs with file), lintian and the validators.
    librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream
    # The Windows tests: the MinGW-w64 cross compiler and 64-bit Wine (no i386 multiarch).
    g++-mingw-w64-x86-64 wine wine64
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
