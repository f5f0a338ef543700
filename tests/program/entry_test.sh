#!/usr/bin/env bash
# Checks how the command line chooses between the self-tests and the window.
# A run that opens the window keeps going until it is stopped, so "still
# running after a few seconds" is how we see the window path was taken.
set -u
exe=$1
fail=0

expect_selftests() {
    out=$("$exe" "$@" 2>&1)
    rc=$?
    if [ $rc -ne 0 ] || ! grep -q '\[doctest\] Status: SUCCESS' <<<"$out"; then
        echo "FAIL: '$*' should run the self-tests (rc=$rc)"; echo "$out" | tail -5; fail=1
    else
        echo "ok: '$*' ran the self-tests"
    fi
}

expect_window() {
    out=$(timeout -s TERM 4 "$exe" "$@" 2>&1)
    rc=$?
    if [ $rc -ne 124 ] || grep -q '\[doctest\]' <<<"$out"; then
        echo "FAIL: '$*' should open the main window (rc=$rc)"; echo "$out" | tail -5; fail=1
    else
        echo "ok: '$*' opened the window"
    fi
}

expect_selftests --tests
expect_selftests a --tests b
expect_selftests x y --tests
expect_window --test
expect_window --TESTS
expect_window
exit $fail
