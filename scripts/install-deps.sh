#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: install-deps.sh [fuzz]   ("fuzz" adds clang and its libFuzzer runtime)
set -euo pipefail

packages=(g++ make cmake pkg-config libexpat1 libexpat1-dev libcurl4-openssl-dev libidn2-dev libpsl-dev publicsuffix libcpp-httplib-dev libgumbo-dev zlib1g-dev gnuplot-nox libgtest-dev libgmock-dev libbenchmark-dev
    # the desktop browser, and what its tests need to run it without a screen
    libgtk-3-dev libwebkit2gtk-4.1-dev libcanberra-gtk3-dev xvfb xauth xdotool imagemagick dbus libglib2.0-bin
    # the survey report's test renders it in a headless browser
    chromium
    # the browser extension: its host's test watches it open no internet
    # socket; Chromium and Firefox ESR are driven with puppeteer-core from npm
    strace nodejs firefox-esr
    # the archive tests and `make demo` capture a loopback web with it
    wget
    # settings changes told to every host over the session bus (GIO)
    libglib2.0-dev dbus)
# Debian's nodejs comes without npm; a Node.js that brings its own conflicts
# with Debian's npm.
command -v npm >/dev/null || packages+=(npm)
if [[ "${1:-}" == fuzz ]]; then
    packages+=(clang libclang-rt-14-dev)
fi

# The extension's tests drive the system's browsers with puppeteer-core,
# pinned by tests/hosts/webext/package-lock.json (never `puppeteer`, which
# downloads a browser of its own).
install_node_modules() {
    local tests
    tests="$(cd "$(dirname "$0")/.." && pwd)/tests/hosts/webext"
    if [[ ! -d "$tests/node_modules/puppeteer-core" ]]; then
        echo "install-deps: npm ci in $tests"
        (cd "$tests" && npm ci --no-audit --no-fund --ignore-scripts)
    fi
}

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "install-deps: installing ${missing[*]}"
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
install_node_modules
