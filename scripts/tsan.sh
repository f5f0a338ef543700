#!/usr/bin/env bash
# Builds the controller link and its threaded test programs with
# ThreadSanitizer and runs them; fails on a test failure or on any data race
# reported in our own code. Qt is not built with the sanitizer: its own
# hand-overs between threads (queued calls, thread start and wait, its
# locks) are suppressed by tests/tsan.supp, each line with its reason.
#
#   bash scripts/tsan.sh     (BUILD_DIR: the build folder, default build-tsan;
#                             JOBS: parallel compiles, default the core count)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD_DIR:-build-tsan}
# The job thread itself (quelt); the link's worker and receive threads, and
# the tests that drive them from other threads; the pages and dialogs whose
# requests run on job threads (the task page, the startup wizard on the task
# line, Axis control, the correction dialog, the snapshot dialog, the
# connection).
PROGRAMS=(test_quelt test_scpi_client test_remote_stand test_live test_params test_taskpage
    test_ui test_axiscontrol test_correction test_snapshotpage test_connection)
# A deliberate race that must be reported (tests/tsan_proof): the proof that
# the suppressions still let a race of our own through.
PROOF=tsan_race_proof

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_TSAN=ON -DKESTRUM_WERROR=ON
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "${PROGRAMS[@]}" "$PROOF"
BUILD=$(realpath "$BUILD")

export QT_QPA_PLATFORM=offscreen
# The sanitizer makes every program several times slower: the tests' deadlines
# (tests/support/time_scale.h) are stretched by 3, and more on a busy machine
# (as scripts/test.sh does).
if [ -z "${KESTRUM_TEST_TIME_SCALE:-}" ]; then
    KESTRUM_TEST_TIME_SCALE=$(awk -v c="$(nproc)" '{ l = ($1 > $2) ? $1 : $2;
        s = (2 * l < c) ? 1 : 1 + 2 * l / c; printf "%d", 3 * s + 0.999 }' /proc/loadavg)
fi
export KESTRUM_TEST_TIME_SCALE
# Qt's own event dispatcher instead of GLib's: GLib is not instrumented either,
# and its wake-ups would show as races of every event loop.
export QT_NO_GLIB=1
# A longer history, so that the earlier access of a report has its stack (and
# so a hand-over inside Qt can be recognised as one).
export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp history_size=7 report_signal_unsafe=0 exitcode=0"
LOGS=$BUILD/tsan-logs
tests_failed=0
rm -rf "$LOGS"
mkdir -p "$LOGS"

run() {
    local failed=0
    for p in "${PROGRAMS[@]}"; do
        echo "== $p"
        if ! "$BUILD/$p" > "$LOGS/$p.log" 2>&1; then
            echo "$p: a test failed (see $LOGS/$p.log)"
            failed=1
        fi
        tail -n 3 "$LOGS/$p.log"
    done
    return $failed
}

if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    # The same private network namespace as scripts/test.sh: only loopback.
    export -f run
    export ROOT BUILD LOGS
    export PROGRAMS_LIST="${PROGRAMS[*]}"
    unshare -n -- bash -c 'ip link set lo up && read -r -a PROGRAMS <<< "$PROGRAMS_LIST" && run' ||
        tests_failed=1
else
    echo "Not root: the programs run without a private network namespace."
    run || tests_failed=1
fi

# The proof program's race must be reported, with its own file in the stack.
proof_failed=0
"$BUILD/$PROOF" > "$BUILD/tsan-proof.log" 2>&1 || true
if ! grep -q "^WARNING: ThreadSanitizer: data race" "$BUILD/tsan-proof.log" ||
    ! grep -q "tests/tsan_proof/race_proof.cpp" "$BUILD/tsan-proof.log"; then
    echo "ThreadSanitizer run failed: the deliberate race of $PROOF was not reported" \
         "(see $BUILD/tsan-proof.log): the suppressions hide races of our own code"
    proof_failed=1
else
    echo "$PROOF: its deliberate race is reported, as it must be."
fi

# A report whose racing accesses run through our own code (the libraries, the
# user interface, the simulator or the tests) fails the run; each is printed
# whole.
status=$tests_failed
reports=0
for log in "$LOGS"/*.log; do
    n=$(grep -c "^WARNING: ThreadSanitizer" "$log" || true)
    reports=$((reports + n))
    if [ "$n" -gt 0 ]; then
        own=$(awk -v root="$ROOT" '
            /^WARNING: ThreadSanitizer/ { inrep = 1; access = 1; text = ""; ours = 0 }
            inrep { text = text $0 "\n" }
            inrep && /^  (Location|Thread|Mutex)/ { access = 0 }
            inrep && access && /^    #[0-9]+ / && (index($0, " ../") || index($0, " " root "/")) {
                if (match($0, "( \\.\\./| " root "/)(src|libs|ui|sshclient|tools|tests)/")) ours = 1
            }
            inrep && /^SUMMARY: ThreadSanitizer/ { if (ours) { printf "%s", text; count++ } inrep = 0 }
            END { exit count > 0 }' "$log") || {
            echo "$own"
            echo "$(basename "$log" .log): data race in our own code (above)"
            status=1
        }
    fi
done
echo "ThreadSanitizer: $reports report(s) left after the suppressions over ${#PROGRAMS[@]} programs."
if [ "$proof_failed" -ne 0 ]; then
    status=1
    echo "ThreadSanitizer run failed: the proof program's race was not reported"
elif [ "$tests_failed" -ne 0 ]; then
    echo "ThreadSanitizer run failed: a test failed"
elif [ "$status" -ne 0 ]; then
    echo "ThreadSanitizer run failed"
else
    echo "ThreadSanitizer run passed: no data race in our own code."
fi
exit $status
