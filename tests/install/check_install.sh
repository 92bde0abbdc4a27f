#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and Debian expect:
# the layout (tests/install/expected-files.txt), the desktop entry, the AppStream metainfo, the
# manual page against the program's own --help, the window's WM_CLASS under Xvfb, then builds
# the Debian package twice (the two must be the same, byte for byte), lists it and runs lintian
# on it. Usage: check_install.sh <build folder> <source folder> [ON|OFF]
# The third argument says whether the build has Debian's compiler and linker flags (the default);
# without them (the sanitized build) only lintian's errors fail the test.
set -euo pipefail
build="$1"
source="$2"
debian_flags="${3:-ON}"
work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps fakeroot lintian cpack \
    readelf Xvfb xwininfo xprop; do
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

echo "== installed programs carry no search path of their own"
for program in "$root"/usr/bin/*; do
    if readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)'; then
        echo "FAIL: $program has a library search path" >&2
        exit 1
    fi
done

echo "== desktop entry"
desktop="$root/usr/share/applications/kq6setup.desktop"
desktop-file-validate "$desktop"
grep -qx 'Exec=kq6setup' "$desktop"
grep -q '^Categories=.*HamRadio;' "$desktop"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
test -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
grep -qx 'StartupNotify=true' "$desktop"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
test -n "$wm_class"

echo "== the window's WM_CLASS is the desktop entry's StartupWMClass"
# The window on a display of its own: its class must be the entry's StartupWMClass, or a dock
# shows the running window apart from its launcher.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
    display="$(cat "$work/display")"
    [ -n "$display" ] && break
    sleep 0.1
done
test -n "$display" || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start within 10 s" >&2; exit 1; }
mkdir -p "$work/config"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
    "$root/usr/bin/kq6setup" >"$work/window.log" 2>&1 &
pids+=($!)
window_class=""
for _ in $(seq 100); do
    for id in $(DISPLAY=":$display" xwininfo -root -children 2>/dev/null |
                awk '/"ZT-3 Vantrex Configuration/ { print $1 }'); do
        window_class="$(DISPLAY=":$display" xprop -id "$id" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')"
    done
    [ -n "$window_class" ] && break
    sleep 0.1
done
echo "WM_CLASS: $window_class"
test -n "$window_class" || { cat "$work/window.log"; echo "FAIL: no window within 10 s" >&2; exit 1; }
[ "$window_class" = "\"kq6setup\", \"$wm_class\"" ] ||
    { echo "FAIL: the window's class is not the entry's StartupWMClass=$wm_class" >&2; exit 1; }

echo "== AppStream metainfo"
metainfo="$(ls "$root"/usr/share/metainfo/*.metainfo.xml)"
appstreamcli validate --no-net "$metainfo"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo"
grep -q '<screenshot' "$metainfo"
grep -q '<launchable type="desktop-id">kq6setup.desktop</launchable>' "$metainfo"
for program in "$root"/usr/bin/*; do
    grep -q "<binary>$(basename "$program")</binary>" "$metainfo" ||
        { echo "FAIL: the metainfo does not provide $(basename "$program")" >&2; exit 1; }
done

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

echo "== Debian package, built twice"
# The package takes its time stamps from the last commit, not from the builder's environment.
unset SOURCE_DATE_EPOCH
pack() {
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/$1" >"$work/$1.log" ||
        { cat "$work/$1.log"; exit 1; }
}
pack package
# A second later, into another folder: a time or an order taken from the moment or the disk
# would show.
sleep 1
pack again
deb="$(ls "$work"/package/*.deb)"
again="$(ls "$work"/again/*.deb)"
echo "$(basename "$deb"):"
dpkg-deb -c "$deb"
cmp "$deb" "$again" || { echo "FAIL: two builds of the package differ" >&2; exit 1; }
if epoch="$(git -C "$source" log -1 --format=%ct 2>/dev/null)"; then
    stamp="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')"
    if dpkg-deb -c "$deb" | grep -v -- " $stamp "; then
        echo "FAIL: files whose time is not that of the last commit, $stamp" >&2
        exit 1
    fi
fi
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$work/packed"
diff -u "$expected" "$work/packed"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins; do
    grep -q "$library" <<<"$depends" || { echo "FAIL: the package does not depend on $library" >&2; exit 1; }
done

echo "== lintian"
if [ "$debian_flags" = ON ]; then
    # Every tag fails the test, down to the pedantic and experimental ones, but the one that
    # the placeholder home page of an unpublished build earns.
    lintian --allow-root --tag-display-limit 0 -I -E --pedantic \
        --fail-on error,warning,info,pedantic,experimental "$deb"
else
    echo "(built without Debian's flags: lintian's errors alone count)"
    lintian --fail-on error --allow-root --tag-display-limit 0 "$deb"
fi
echo "install layout, validators, package and lintian: all passed"
