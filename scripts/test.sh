#!/usr/bin/env bash
# Sets up and builds everything (tool, simulator, tests, benchmarks), then runs the whole test
# suite. Arguments are passed on to ctest (for instance -R inifile).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_packages "${build_packages[@]}" "${test_packages[@]}"
configure_build
build_targets
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2 "$@"
