#!/usr/bin/env bash
# Starts the device simulator on a virtual serial port and the tool beside it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
sim_out="$(mktemp)"
"$build/tools/zt3sim" "$@" >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do grep -q READY "$sim_out" && break; sleep 0.1; done
echo "Simulator on $(grep '^PORT' "$sim_out" | cut -d' ' -f2-): click it in the Connection list."
"$build/app/kq6setup"
