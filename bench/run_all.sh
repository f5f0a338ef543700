#!/usr/bin/env bash
# Runs every benchmark of the live-data, configuration and file-bound goals
# from a build directory that already holds them, and prints their figures:
# the formatting, JSON, crc32, configuration and record-splitter comparisons,
# the growth of opening a configuration, the files a user picks at or near
# their bounds, the connect against kestrum-sim, and the two pages under a
# 20,000 lines/s notification flood under Xvfb (Telemetry, and Axis control
# with the x axis as time and as position). Builds nothing.
# The machine's load is printed at the start and the end: the figures follow
# it on a shared machine. About 7 minutes.
#
#   bench/run_all.sh BUILD_DIR [FLOOD_SECONDS]
#
# BUILD_DIR: configured with -DCMAKE_BUILD_TYPE=RelWithDebInfo
# -DKESTRUM_BENCH=ON and built with the targets listed in bench/README.md.
# FLOOD_SECONDS: the length of each flood run (default 30).
set -u

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR [FLOOD_SECONDS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-30}

missing=0
for exe in bench_format bench_json bench_crc bench_config bench_link \
           kestrum-connect-bench kestrum-sim kestrum-flood-bench kestrum-file-bounds-bench; do
    if [ ! -x "$build/$exe" ]; then
        echo "missing: $build/$exe (build it first, see bench/README.md)" >&2
        missing=1
    fi
done
if ! command -v xvfb-run > /dev/null; then
    echo "missing: xvfb-run (Debian's xvfb)" >&2
    missing=1
fi
[ $missing = 0 ] || exit 2

if grep -q 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$build/CMakeCache.txt" 2> /dev/null; then
    :
else
    echo "warning: $build is not a RelWithDebInfo build; the figures are not the shipped program's" >&2
fi

status=0
section() {
    echo
    echo "=== $* ($(date -u +%H:%M:%S) UTC, load$(uptime | sed 's/.*load average://'))"
}
run() {
    "$@" || { echo "FAILED ($?): $*"; status=1; }
}
# Google Benchmark: medians of interleaved repetitions, the ratio table after.
gbench() {
    run "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_enable_random_interleaving=true
}

echo "benchmarks of $build, commit $(git -C "$(dirname "$0")" rev-parse --short HEAD 2> /dev/null || echo unknown)"
echo "start: $(uptime)"
echo "processors: $(nproc)"

section "{} formatting against fmt"
gbench "$build/bench_format" --benchmark_min_time=0.5
section "JSON against nlohmann"
gbench "$build/bench_json" --benchmark_min_time=0.5
section "crc32 against zlib"
gbench "$build/bench_crc" --benchmark_min_time=0.5
section "configuration read and write against Qt"
gbench "$build/bench_config" --benchmark_filter='64 devices|1 MB|8 MB' --benchmark_min_time=0.5
section "opening a configuration of 1, 8, 16 and 50 MB (ours alone)"
run "$build/bench_config" --benchmark_filter='commas/ours' --benchmark_min_time=0.5 \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true
section "files a user picks, at or near their bounds (about 400 MB written under /tmp)"
run "$build/kestrum-file-bounds-bench"
section "record splitter on 1 MB of notification lines"
run "$build/bench_link" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
section "connect against kestrum-sim (128 drives, 64 axes, 8 groups)"
run "$build/kestrum-connect-bench" 15

for page in "--page telemetry" "--page axis --x-axis Time" "--page axis --x-axis Position"; do
    section "flood of 20000 lines/s for $seconds s under Xvfb: $page"
    # shellcheck disable=SC2086 # the page's options are words of their own
    run xvfb-run -a -s "-screen 0 1920x1080x24" "$build/kestrum-flood-bench" $page \
        --seconds "$seconds"
done

echo
echo "end: $(uptime)"
exit $status
