#!/usr/bin/env bash
# The window as a blind user meets it: a real screen reader (Orca) on a virtual display, the
# window driven by the keyboard alone, and what Orca speaks read from its debug output.
#
#   orca_walk.sh KQ6SETUP ZT3SIM [TRANSCRIPT]
#
# Starts Xvfb, openbox, a D-Bus session with the accessibility bus, the device simulator, Orca
# and the window on the simulator's port, then: connects by the port list, reads the Radio
# page and changes its combo boxes with the arrow keys, steps through the pages by Ctrl+Tab (each
# heard by its tab), renames a relay, switches it in and
# out of the mask and saves the relay assignment, reads and changes a band limit (and moves by
# word in it, which once froze the window under a screen reader), opens the File menu with
# Alt+F and reads its entries, saves the device's settings
# to a file with Ctrl+S and writes an edited copy back with Ctrl+O through its preview, moves to
# the Firmware page, updates the firmware to "Update complete", and pulls the adapter out. Each
# step waits (bounded) for what Orca must say, never a fixed time: a slow machine makes the walk
# slower, not red. What Orca said at each step goes to TRANSCRIPT (default: orca-walk.txt in the
# working directory).
# Everything started here is ended here, each by its own process id. With ORCA_WALK_AS (as
# root) it walks as that unprivileged user instead.
set -euo pipefail

kq6setup="$(realpath "$1")"
zt3sim="$(realpath "$2")"
transcript="$(realpath -m "${3:-orca-walk.txt}")"

for tool in Xvfb openbox dbus-daemon orca xdotool /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "orca walk: $tool is not installed" >&2; exit 1; }
done

# ORCA_WALK_AS=USER (as root): the walk as that unprivileged user, who gets a copy of the
# simulator and of this script, and of kq6setup unless it is an installed one (under /usr),
# which runs where it is.
if [ -n "${ORCA_WALK_AS:-}" ]; then
    user="$ORCA_WALK_AS"
    shared="$(mktemp -d /tmp/orca-walk-bin.XXXXXX)"
    trap 'rm -rf "$shared"' EXIT
    cp "$zt3sim" "$0" "$shared/"
    program="$kq6setup"
    if [[ "$kq6setup" != /usr/* ]]; then
        cp "$kq6setup" "$shared/"
        program="$shared/$(basename "$kq6setup")"
    fi
    chmod -R a+rX "$shared"
    chmod 1777 "$shared"
    echo "--- the walk as $user, with $program ---"
    status=0
    runuser -u "$user" -- env -i PATH=/usr/bin:/bin "$shared/$(basename "$0")" "$program" \
        "$shared/$(basename "$zt3sim")" "$shared/transcript.txt" || status=$?
    cp "$shared/transcript.txt" "$transcript" 2>/dev/null || true
    exit $status
fi

# A screen reader under a loaded machine may hold a key for the D-Bus time-out (25 s) before the
# window gets it: a failed walk is walked once more from the start, and only a second failure
# fails the test. Each attempt starts everything afresh.
if [ -z "${ORCA_WALK_ATTEMPT:-}" ]; then
    for attempt in 1 2; do
        ORCA_WALK_ATTEMPT=$attempt "$0" "$kq6setup" "$zt3sim" "$transcript" && exit 0
        echo "orca walk: attempt $attempt as $(id -un) failed" >&2
    done
    exit 1
fi

work="$(mktemp -d /tmp/orca-walk.XXXXXX)"
pids=()
# signal_pid SIGNAL PID: signals the one process PID, and only when PID is a process id. What
# a pid file or a process listing gives can be empty, 0, negative or junk, and kill takes 0 as
# the whole process group and a negative number as another group.
signal_pid() {
    [[ "$2" =~ ^[1-9][0-9]*$ ]] || return 0
    kill -s "$1" "$2" 2>/dev/null || true
}
cleanup() {
    local pid pidfile
    # The speech server Orca started, by the pid it recorded (a stale one hangs the next Orca).
    for pidfile in "$work"/run/speech-dispatcher/pid/*.pid; do
        if [ -f "$pidfile" ]; then signal_pid TERM "$(cat "$pidfile")"; fi
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        signal_pid TERM "${pids[i]}"
    done
    sleep 0.3
    for pid in "${pids[@]}"; do
        signal_pid KILL "$pid"
    done
    for pidfile in "$work"/run/speech-dispatcher/pid/*.pid; do
        if [ -f "$pidfile" ]; then signal_pid KILL "$(cat "$pidfile")"; fi
    done
    if [ -n "${ORCA_WALK_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=0 GTK_MODULES=gail:atk-bridge QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8

fail() {
    echo "orca walk FAILED: $*" >&2
    echo "keyboard focus: $(xdotool getwindowfocus getwindowname 2>&1 | tr '\n' ' ')" >&2
    echo "--- last speech ---" >&2
    grep -a "SPEECH OUTPUT" "$work/orca.debug" 2>/dev/null | tail -30 >&2 || true
    exit 1
}

# Waits (in tenths of a second, at most $2) until $1 succeeds.
wait_for() {
    local condition="$1" tenths="$2"
    for ((t = 0; t < tenths; t++)); do
        eval "$condition" && return 0
        sleep 0.1
    done
    return 1
}

# --- The display, its window manager and the session's buses ---------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for '[ -s "$work/display" ]' 100 || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

dbus-daemon --session --fork --nopidfile --print-address=4 --print-pid=5 \
    4>"$work/bus.address" 5>"$work/bus.pid"
pids+=("$(cat "$work/bus.pid")")
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus.address")"
export DBUS_SESSION_BUS_ADDRESS

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

# --- The device and the screen reader ---------------------------------------------------
# The speech server speaks into ALSA's null device: there is no sound card here, and a
# speech module that cannot open its audio leaves Orca waiting for the end of each utterance.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cp -r /etc/speech-dispatcher/. "$XDG_CONFIG_HOME/speech-dispatcher/"
printf '\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n' \
    >>"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"

hex="$work/ZT-3walk.hex"
# Two data records of 16 bytes and the end record: a small image the boot loader writes.
printf ':10000000000102030405060708090A0B0C0D0E0F78\n:10001000101112131415161718191A1B1C1D1E1F68\n:00000001FF\n' >"$hex"
# The simulator's control commands come through a pipe the walk holds open ("vanish" pulls the
# adapter out at the end).
mkfifo "$work/sim.in"
"$zt3sim" --no-link --announce-delay-ms 500 --record "$work/sim.record" >"$work/sim.out" \
    <"$work/sim.in" 2>"$work/sim.err" &
pids+=($!)
exec 7>"$work/sim.in"
wait_for 'grep -q READY "$work/sim.out"' 50 || fail "the simulator did not start"
port="$(sed -n 's/^PORT //p' "$work/sim.out")"

# Orca writes its debug output through a buffered file; on a terminal it writes each line at
# once. script gives it one and copies every line to the file as it comes.
script -qfec "orca --replace --debug-file /dev/tty" "$work/orca.debug" </dev/null \
    >"$work/orca.log" 2>&1 &
pids+=($!)
wait_for 'ps -o pid= --ppid "${pids[-1]}" >/dev/null' 50 && pids+=($(ps -o pid= --ppid "${pids[-1]}"))
wait_for 'grep -aq "SPEECH OUTPUT" "$work/orca.debug" 2>/dev/null' 900 ||
    fail "Orca did not start speaking"

# --- The walk ---------------------------------------------------------------------------
spoken_mark=0
: >"$transcript"
spoken() { grep -a "SPEECH OUTPUT" "$work/orca.debug" | sed "s/^.*SPEECH OUTPUT: //; s/\r$//"; }
# wait_for_speech TEXT [TENTHS]: waits until Orca has said TEXT since the step began (or since
# mark_said), at most TENTHS tenths of a second (default 15 s); false when it has not.
wait_for_speech() {
    local text="$1" tenths="${2:-150}"
    wait_for 'spoken | tail -n +$((spoken_mark + 1)) | grep -aqF -- "$text"' "$tenths"
}
# As wait_for_speech, and the walk fails when Orca has not said it.
expect_said() {
    wait_for_speech "$@" || fail "Orca did not say \"$1\" at step \"$step\""
}
begin_step() {
    step="$1"
    spoken_mark="$(spoken | wc -l)"
    step_mark="$spoken_mark"
}
# Within a step: what Orca must say next counts from here (the transcript keeps the whole step).
mark_said() { spoken_mark="$(spoken | wc -l)"; }
said_since_mark() { spoken | tail -n +$((spoken_mark + 1)) | grep -aqF -- "$1"; }
end_step() {
    sleep 0.5
    {
        echo "== $step"
        spoken | tail -n +$((step_mark + 1)) | sed 's/^/   /'
    } >>"$transcript"
}
key() { xdotool key --delay 120 "$@"; sleep 0.3; }
# Waits (at most 40 s) until Orca has worked through its queue of events: its debug output
# has been still for a second and a half. Orca drops events that come while more than a
# hundred wait, and the connect sequence sends several hundred on a busy machine.
settle() {
    local last=-1 size still=0
    for ((t = 0; t < 400 && still < 15; t++)); do
        size="$(stat -c %s "$work/orca.debug")"
        if [ "$size" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last="$size"
        sleep 0.1
    done
}

begin_step "start the window on the simulator's port"
# A copy of a program from a build folder, so that its settings file (beside it) is the walk's
# own; an installed one keeps its settings in the walk's configuration folder.
program="$kq6setup"
if [[ "$kq6setup" != /usr/* ]]; then
    mkdir -p "$work/bin"
    cp "$kq6setup" "$work/bin/kq6setup"
    program="$work/bin/kq6setup"
fi
echo "program: $program, run by $(id -un)" >>"$transcript"
"$program" --port "$port" >"$work/kq6setup.log" 2>&1 &
pids+=($!)
window="$(timeout 20 xdotool search --sync --limit 1 --name "ZT-3 Vantrex Configuration")" ||
    fail "the window did not appear"
timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
expect_said "ZT-3 Vantrex Configuration" 150
# The port named on the command line opens at once and the pages fill: a flood of events in
# which a screen reader may drop the announcement; the walk connects again by keyboard below.
# The flood has begun once the device was asked for the last page, the segments.
wait_for 'grep -q "R29T22H00" "$work/sim.record" 2>/dev/null' 300 ||
    fail "the window did not load the pages at start"
settle
end_step

begin_step "connect by the port list: Home and Return leave the port, End and Return take it"
key Home Return
expect_said "Disconnected"
key End Return
expect_said "Connected" 200
settle
end_step

begin_step "leave the port list and come back: Orca says the port in use"
key Tab
settle
mark_said
key shift+Tab
expect_said "$port"
end_step

begin_step "read the Radio page with Tab"
key Tab Tab Tab
expect_said "Number combo box"
key Tab
expect_said "Type combo box"
end_step

begin_step "change the radio type with the arrow keys: each new value is spoken"
key Down
expect_said "Band Data"
mark_said
key Up
expect_said "Undefined"
end_step

begin_step "the baud rate with the arrow keys"
key Tab Tab
expect_said "Baud combo box"
mark_said
key Down
expect_said "19200"
mark_said
key Up
expect_said "9600"
key Tab
expect_said "Radio Polling check box"
end_step

begin_step "Ctrl+Tab through every page and Ctrl+Shift+Tab back: Orca says each page's tab, once"
# Whatever control of the page takes the focus, Orca names the groups around it, the page's
# outermost one by the tab ("Band limits panel").
for tab in "Names" "Assign Antennas" "Relays" "Band limits" "Segments" "Firmware" "Radio" \
    back:"Firmware" "Radio"; do
    mark_said
    if [[ "$tab" == back:* ]]; then
        tab="${tab#back:}"
        key ctrl+shift+Tab
    else
        key ctrl+Tab
    fi
    expect_said "$tab panel"
    settle
    said="$(spoken | tail -n +$((spoken_mark + 1)) | grep -acF -- "'$tab panel.'" || true)"
    [ "$said" = 1 ] || fail "Orca said \"$tab panel\" $said times for one Ctrl+Tab"
done
end_step

begin_step "rename relay 1 with F2 and save the relay assignment"
key ctrl+Tab ctrl+Tab ctrl+Tab
expect_said "Relay source"
key Tab
expect_said "Relay 1 push button"
key F2
expect_said "Name for relay 1"
key ctrl+a
xdotool type --delay 60 "Beam"
key Return
expect_said "Beam"
end_step

# Three switches: the relay ends switched, as one would leave it.
for switch in 1 2 3; do
    begin_step "switch relay 1 with Space ($switch): Orca says whether it is in the mask"
    key space
    expect_said "the mask"
    end_step
done

begin_step "save the relay assignment"
key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
expect_said "Save"
key space
expect_said "notification Relay data for Antenna 1  updated"
end_step

begin_step "change the 30 m band limit"
key ctrl+Tab
# The page is named by its tab, not by its group's caption "Band Segments".
expect_said "Band limits"
expect_said "Upper limit for 160 m (kHz)"
# Enter edits the field: Orca does not call it read only.
said_since_mark "read only" && fail "Orca read a band limit as read only"
# The value in full: the 160 m band's factory limit.
expect_said "2000"
key Tab Tab Tab Tab Tab
expect_said "Upper limit for 30 m (kHz)"
key Return
expect_said "Enter top limit for 30M"
key ctrl+a
xdotool type --delay 60 "10150"
key Return
expect_said "Upper limit for 30M updated"
expect_said "10150"
end_step

begin_step "move by word to the end of the 30 m field: Orca reads the word, the window answers"
key Home
mark_said
key ctrl+Right
expect_said "10150"
key Tab
expect_said "Upper limit for 20 m (kHz)"
end_step

begin_step "Set to Defaults on the Band limits page: once confirmed, the page asks the device again"
loads_before="$(grep -c "R29T1BH00" "$work/sim.record")"
mark_said
for ((n = 0; n < 16; n++)); do
    key Tab
    said_since_mark "Set to Defaults" && break
done
key space
expect_said "Reset Band Limits to factory defaults?"
key Return
expect_said "Band limits set to defaults"
wait_for '[ "$(grep -c "R29T1BH00" "$work/sim.record")" -gt "$loads_before" ]' 100 ||
    fail "the band limits were not loaded again after the reset"
settle
end_step

begin_step "the File menu by keyboard: Alt+F opens it, the arrow keys read its entries"
key alt+f
expect_said "Save Device Settings As"
mark_said
key Down
expect_said "Write Settings from File"
mark_said
key Escape Escape
# Back where the keyboard was: on Set to Defaults of the Band limits page.
expect_said "Set to Defaults push button"
settle
end_step

begin_step "save the device's settings by keyboard: Ctrl+S, a file name, Return"
settings="$work/station.txt"
key ctrl+s
expect_said "Save Device Settings As"
# The dialog opens with the focus on its file name field.
expect_said "File name: text" 300
xdotool type --delay 40 "$settings"
settle
mark_said
key Return
# A first Return that only took an entry of the file name's completion list is followed by
# the one that saves.
if ! wait_for_speech "saved to" 150; then
    key Return
fi
expect_said "Settings of radio 1 saved to $settings" 600
settle
end_step

begin_step "write settings from the edited file: the preview speaks the change, Return writes it"
sed -i 's/^40M = 7300$/40M = 7200/' "$settings"
key ctrl+o
expect_said "Settings File"
expect_said "File name: text" 300
xdotool type --delay 40 "$settings"
settle
mark_said
key Return
if ! wait_for_speech "Write Settings from File" 150; then
    key Return
fi
# The preview: its title, the list, and the first change read out.
expect_said "Write Settings from File" 600
expect_said "Band limits 40M: 7300"
settle
mark_said
key Return
expect_said "1 change written and read back; the device holds every value of station.txt." 600
settle
end_step

begin_step "move to the Firmware page: it is spoken on arrival"
key ctrl+Tab ctrl+Tab
expect_said "Firmware file name"
end_step

begin_step "type the firmware file's path and press Enter: Orca says it was chosen"
xdotool type --delay 40 "$hex"
key Return
expect_said "chosen"
expect_said "bytes"
end_step

begin_step "update the firmware"
settle
key Tab
expect_said "Load firmware file push button"
key space
# The dialog opens with the focus on its file name field.
expect_said "File name: text" 300
end_step

begin_step "a file that is not there: Orca says why it is not taken"
xdotool type --delay 40 "$work/ZT-3none.hex"
settle
key Return
expect_said "File not found. Please verify the correct file name was given."
key Return
settle
end_step

begin_step "the file that is there"
key ctrl+a
xdotool type --delay 40 "$hex"
settle
# One Return, with the file name's completion list up (its one entry matches what was typed):
# the dialog takes the file and closes, and the window has the focus again.
key Return
expect_said "ZT-3 Vantrex Configuration"
settle
key Tab
expect_said "Start"
key space
mark_said
# The update's outcome is announced as it ends and Orca speaks it: the progress bar's ticks and
# the locking of the pages not shown do not flood Orca's queue, in which it would drop it.
# Its progress at steady steps, with the phase.
expect_said "percent" 600
expect_said "Update complete" 600
# The keyboard is back on Start, and Orca says so.
expect_said "Focus on Start"
settle
end_step

begin_step "the adapter is pulled out: Orca says what was lost and why"
echo vanish >&7
expect_said "Link lost" 100
expect_said "is gone"
settle
end_step

begin_step "Start with the port gone: refused, and why"
key space
expect_said "the device's port is gone"
key Return
settle
end_step

begin_step "a Load with the port gone: Orca says nothing was sent"
key ctrl+Tab
settle
mark_said
for ((n = 0; n < 14; n++)); do
    key Tab
    said_since_mark "Load" && break
done
mark_said
key space
expect_said "Not connected: nothing was sent"
settle
end_step

echo "orca walk passed; what Orca said is in $transcript"
