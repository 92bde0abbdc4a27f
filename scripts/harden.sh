#!/usr/bin/env bash
# The second test command: the whole test suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (the first error ends the run), then every fuzz target for a
# bounded time from its seed corpus. Installs what it needs the way the other commands do
# (scripts/setup.sh) and builds into build-harden/.
#   ZT_FUZZ_SECONDS   seconds per fuzz target (default 60)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
need_packages "${build_packages[@]}" "${test_packages[@]}" clang-14 libclang-rt-14-dev

build="$top/build-harden"
if [ ! -f "$build/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DZT_SANITIZE=ON -DZT_FUZZ=ON "${launcher[@]}"
fi
cmake --build "$build" -j "$(nproc)"

# Leak reports stay on: the suite runs clean with them, Qt's own libraries included.
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== Test suite under ASan + UBSan"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2)

seconds="${ZT_FUZZ_SECONDS:-60}"
for target in packet_decoder line_assembler hex_reader bootloader_replies settings telnet_client; do
    echo "== Fuzzing $target for $seconds s"
    corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    # New inputs go to the build's own corpus; the committed seeds are only read.
    (cd "$build" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz-crash-$target-" \
        "$corpus" "$top/fuzz/seeds/$target")
done
echo "== Hardened run passed"
