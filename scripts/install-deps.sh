#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: install-deps.sh [fuzz]   ("fuzz" adds clang and its libFuzzer runtime)
set -euo pipefail

packages=(g++ make cmake pkg-config libexpat1 libexpat1-dev libcurl4-openssl-dev libidn2-dev libpsl-dev publicsuffix libcpp-httplib-dev libgumbo-dev zlib1g-dev gnuplot-nox libgtest-dev libgmock-dev libbenchmark-dev
    # the desktop browser, and what its tests need to run it without a screen
    libgtk-3-dev libwebkit2gtk-4.1-dev libcanberra-gtk3-dev xvfb xauth xdotool imagemagick dbus libglib2.0-bin
    # the survey report's test renders it in a headless browser
    chromium
    # the archive tests capture a loopback web with it
    wget)
if [[ "${1:-}" == fuzz ]]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
