#!/usr/bin/env bash
# Sets up and builds the configuration tool (only the tool), then starts it. Options are passed
# on to the tool (./scripts/run.sh --help lists them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_packages "${build_packages[@]}"
configure_build
build_targets kq6setup
exec "$build/app/kq6setup" "$@"
