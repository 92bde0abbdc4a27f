#!/usr/bin/env bash
# Starts the device simulator on a virtual serial port and the tool beside it, already
# connected to the simulator. Works as any user: the simulator links /dev/ttyV0 when /dev is
# writable and otherwise offers its pseudo-terminal, which the tool is given with --port.
# Arguments are passed on to the simulator (for instance --radio 2).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_packages "${build_packages[@]}"
configure_build
build_targets kq6setup zt3sim

sim_out="$(mktemp)"
"$build/tools/zt3sim" "$@" </dev/null >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do grep -q READY "$sim_out" && break; sleep 0.1; done
port="$(grep '^PORT' "$sim_out" | cut -d' ' -f2-)"
if [ -z "$port" ]; then
    echo "The simulator did not start:" >&2
    cat "$sim_out" >&2
    exit 1
fi
echo "Simulator on $port; the tool opens it at start."
"$build/app/kq6setup" --port "$port"
