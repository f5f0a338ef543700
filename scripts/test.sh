#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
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
cd "$BUILD"
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    # The tests run in a network namespace of their own that has only the
    # loopback interface: no test reaches another network, and the SSH test
    # peer (tests/peer) can listen on 127.0.0.1:22 there. Broadcasts to
    # 255.255.255.255 (the address changers' tests) go out on lo, from
    # 127.0.0.1, and so stay inside it.
    unshare -n -- bash -c 'ip link set lo up &&
        ip route add broadcast 255.255.255.255 dev lo table local src 127.0.0.1 &&
        exec ctest --output-on-failure -j "$(nproc)"'
else
    echo "Not root: the tests run without a private network namespace; the SSH peer tests are skipped."
    ctest --output-on-failure -j "$(nproc)"
fi
