#!/usr/bin/env bash
# The Orca walk against the program as users get it: builds the Debian package of this build,
# installs it, walks the installed kq6setup as an unprivileged user, and purges the package.
#
#   walk_installed.sh BUILD_FOLDER ZT3SIM [TRANSCRIPT]
#
# Installing needs root; without it, or when a kq6setup package is on the machine already
# (which the walk must not replace), the test is skipped with status 77. Another apt or dpkg at
# work is waited for (up to two minutes each time), and a package that cannot be purged at the
# end fails the test: left installed, it would make every later run skip the walk.
set -euo pipefail
build="$(realpath "$1")"
zt3sim="$(realpath "$2")"
transcript="$(realpath -m "${3:-orca-walk-installed.txt}")"
here="$(dirname "$(realpath "${BASH_SOURCE[0]}")")"

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing the package needs root"
    exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' kq6setup 2>/dev/null | grep -qv '^not-installed$'; then
    echo "skipped: a kq6setup package is on this machine already, and the walk leaves it alone"
    exit 77
fi

# apt waits this long for the lock of another apt or dpkg at work, instead of failing at once.
lock_wait=(-o DPkg::Lock::Timeout=120)
work="$(mktemp -d /tmp/orca-walk-package.XXXXXX)"
cleanup() {
    local status=$?
    if ! DEBIAN_FRONTEND=noninteractive apt-get purge -y "${lock_wait[@]}" kq6setup \
        >"$work/purge.log" 2>&1; then
        grep -v '^Waiting for cache lock' "$work/purge.log" >&2 || true # apt's wait, each second
        echo "walk_installed FAILED: the kq6setup package could not be purged; it is still" \
            "installed" >&2
        status=1
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/package/*.deb)"
echo "== installing $(basename "$deb") as a user does, with apt"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${lock_wait[@]}" "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
test -x /usr/bin/kq6setup

user=cloudsdk
id "$user" >/dev/null 2>&1 || user=nobody
ORCA_WALK_AS="$user" "$here/orca_walk.sh" /usr/bin/kq6setup "$zt3sim" "$transcript"
