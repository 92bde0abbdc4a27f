#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and Debian expect:
# the layout (tests/install/expected-files.txt), the desktop entry, the AppStream metainfo, the
# manual page against the program's own --help, then builds the Debian package, lists it and
# runs lintian on it. Usage: check_install.sh <build folder> <source folder>
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps fakeroot lintian cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; ./scripts/test.sh installs what the tests need" >&2
        exit 1
    fi
done

expected="$work/expected"
grep -v -e '^#' -e '^$' "$source/tests/install/expected-files.txt" | sort >"$expected"

echo "== cmake --install into DESTDIR"
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
(cd "$root" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
diff -u "$expected" "$work/installed"

test -x "$root/usr/bin/kq6setup"

echo "== desktop entry"
desktop="$root/usr/share/applications/kq6setup.desktop"
desktop-file-validate "$desktop"
grep -qx 'Exec=kq6setup' "$desktop"
grep -q '^Categories=.*HamRadio;' "$desktop"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
test -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"

echo "== AppStream metainfo"
metainfo="$(ls "$root"/usr/share/metainfo/*.metainfo.xml)"
appstreamcli validate --no-net "$metainfo"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo"
grep -q '<screenshot' "$metainfo"
grep -q '<launchable type="desktop-id">kq6setup.desktop</launchable>' "$metainfo"

echo "== manual page"
page="$(zcat "$root/usr/share/man/man1/kq6setup.1.gz")"
# Every long option the program knows is described ('\-' is how a page writes '-').
options="$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/kq6setup" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
test -n "$options"
for option in $options; do
    grep -q -- "${option//-/\\\\-}" <<<"$page" || { echo "FAIL: the manual page lacks $option" >&2; exit 1; }
done
for topic in dialout XDG_CONFIG_HOME '\.config/kq6setup' 'kq6setup\.ini' '/dev/ttyUSB0' 'pseudo\\-terminal'; do
    grep -q -- "$topic" <<<"$page" || { echo "FAIL: the manual page does not mention $topic" >&2; exit 1; }
done

echo "== kq6ctl and its manual page"
test -x "$root/usr/bin/kq6ctl"
page="$(zcat "$root/usr/share/man/man1/kq6ctl.1.gz")"
options="$("$root/usr/bin/kq6ctl" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
test -n "$options"
for option in $options; do
    grep -q -- "${option//-/\\\\-}" <<<"$page" || { echo "FAIL: kq6ctl(1) lacks $option" >&2; exit 1; }
done
for topic in ports read write diff flash 'EXIT STATUS' '\[radio\]'; do
    grep -q -- "$topic" <<<"$page" || { echo "FAIL: kq6ctl(1) does not mention $topic" >&2; exit 1; }
done

# The completion that bash-completion loads on demand knows the commands.
completion="$root/usr/share/bash-completion/completions/kq6ctl"
words="$(bash -c 'source "$1"; COMP_WORDS=(kq6ctl f); COMP_CWORD=1; _kq6ctl; echo "${COMPREPLY[*]}"' _ "$completion")"
test "$words" = flash || { echo "FAIL: the bash completion of kq6ctl gives '$words' for f" >&2; exit 1; }
# The walk-through's example image is installed and is a HEX file.
head -c1 "$root/usr/share/doc/kq6setup/examples/ZT-3_example.hex" | grep -q ':'

echo "== Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/package/*.deb)"
echo "$(basename "$deb"):"
dpkg-deb -c "$deb"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$work/packed"
diff -u "$expected" "$work/packed"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins; do
    grep -q "$library" <<<"$depends" || { echo "FAIL: the package does not depend on $library" >&2; exit 1; }
done

echo "== lintian"
# Errors fail the test; warnings and notes are shown for whoever reads the log.
lintian --fail-on error --allow-root --tag-display-limit 0 "$deb"
echo "install layout, validators, package and lintian: all passed"
