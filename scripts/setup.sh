#!/usr/bin/env bash
# The set-up shared by run.sh, test.sh and demo.sh: makes sure the Debian packages a command
# needs are installed, and configures the build in build/. Sourced, so that each command then
# builds just the targets it needs.
#
#   need_packages NAME...   installs what is missing (apt-get, through sudo when not root);
#                           without root and without a usable sudo it prints the one command
#                           to run and stops.
#   configure_build         configures build/ once.
#   build_targets TARGET... builds those targets (all of them when none is given).
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"

# What building the tool needs, by the names of the Debian packages that install it.
build_packages=(cmake g++ ninja-build qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev)
# What the tests need on top: the validators and packagers the install test runs, the virtual X
# server and tools with which it reads the class of the window, and the screen reader's walk.
# ser2net is the serial server the network-port tests and the benchmark talk to; iproute2 and
# mount set up the network namespace without network where a test needs a name that cannot be
# found (tests/NoNetwork.h).
test_packages=(desktop-file-utils appstream dpkg-dev fakeroot file lintian binutils xvfb x11-utils
    orca openbox at-spi2-core dbus speech-dispatcher speech-dispatcher-espeak-ng
    speech-dispatcher-audio-plugins xdotool x11-apps ser2net iproute2 mount)

need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local install=(apt-get install -y -qq "${missing[@]}")
    echo "Missing Debian packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${install[@]}"
        return 0
    fi
    if command -v sudo >/dev/null 2>&1 && sudo -v 2>/dev/null; then
        sudo apt-get update -qq
        sudo DEBIAN_FRONTEND=noninteractive "${install[@]}"
        return 0
    fi
    echo "Installing them needs root, and sudo is not available to you. Ask an administrator" >&2
    echo "to run this one command, then start again:" >&2
    echo "" >&2
    echo "    apt-get install -y ${missing[*]}" >&2
    exit 1
}

configure_build() {
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
}

build_targets() {
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$build" -j "$(nproc)" "${targets[@]}"
}
