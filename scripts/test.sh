#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
# How busy the machine is before this run adds to it, read before the build
# adds its own: the larger of the one- and five-minute load averages, rounded
# up (a neighbour's build loop dips while it links).
cores=$(nproc)
start_load=$(awk '{ l = ($1 > $2) ? $1 : $2; printf "%d", l + 0.999 }' /proc/loadavg)
bash scripts/deps.sh
# Single-byte locales, so that the tests can show that protocol text does not
# change with the process locale (Qt sets it from the environment).
if [ "$(id -u)" -eq 0 ]; then
    localedef -i ru_RU -f CP1251 ru_RU.CP1251 2>/dev/null || true
    localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1 2>/dev/null || true
fi
BUILD=${BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_SANITIZE=ON -DKESTRUM_WERROR=ON
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
# On a machine that was already loaded (other builds and tests beside this
# run), single cases run many times slower than at rest: every CTest time-out
# and every in-test deadline is stretched by one factor (tests/support/
# time_scale.h), from 1 below half the cores' worth of load up to 1 + twice the
# load per core. Set KESTRUM_TEST_TIME_SCALE to choose it yourself.
if [ -z "${KESTRUM_TEST_TIME_SCALE:-}" ]; then
    KESTRUM_TEST_TIME_SCALE=$(awk -v l="$start_load" -v c="$cores" \
        'BEGIN { s = (2 * l < c) ? 1 : 1 + 2 * l / c; printf "%d", s + 0.999 }')
fi
export KESTRUM_TEST_TIME_SCALE
# ctest starts no further case while the load is above twice the cores plus
# what the machine carried before the run, so a run beside others does not
# pile on. Not the core count alone: while the load stays above the limit
# ctest starts nothing at all, and a neighbour's load alone can stay above the
# cores for the whole run.
export KESTRUM_CTEST_LOAD=$((2 * cores + start_load))
echo "Load at the start: $start_load on $cores cores; time budgets x$KESTRUM_TEST_TIME_SCALE," \
     "no new case above a load of $KESTRUM_CTEST_LOAD."
cd "$BUILD"
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    # The tests run in a network namespace of their own that has only the
    # loopback interface: no test reaches another network, and the SSH test
    # peer (tests/peer) can listen on 127.0.0.1:22 there. Broadcasts to
    # 255.255.255.255 (the address changers' tests) go out on lo, from
    # 127.0.0.1, and so stay inside it.
    unshare -n -- bash -c 'ip link set lo up &&
        ip route add broadcast 255.255.255.255 dev lo table local src 127.0.0.1 &&
        exec ctest --output-on-failure -j "$(nproc)" --test-load "$KESTRUM_CTEST_LOAD"'
else
    echo "Not root: the tests run without a private network namespace; the SSH peer tests are skipped."
    ctest --output-on-failure -j "$(nproc)" --test-load "$KESTRUM_CTEST_LOAD"
fi
