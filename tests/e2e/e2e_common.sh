# Shared by the end-to-end scripts; sourced, not run. The script sets $art
# (artifacts folder) and $work (its temporary folder) and $deadline before it
# calls fail or wait_for, and $pid / $simpid once it starts the program and
# the simulator.

# Runs the calling script again under a virtual X server of its own; exits 77
# (skipped) where the tools are missing.
e2e_reexec_under_xvfb() {
    local script=$1
    shift
    [ -n "${KESTRUM_E2E_INNER:-}" ] && return 0
    for tool in xvfb-run Xvfb xdotool import; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
            exit 77
        fi
    done
    KESTRUM_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
        bash "$script" "$@"
}

pid=""
simpid=""

cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*"
    import -window root "$art/failure.png" 2>/dev/null
    echo "--- program output"; tail -n 30 "$work/kestrum.out" 2>/dev/null
    echo "--- program errors"; tail -n 30 "$work/kestrum.err" 2>/dev/null
    if [ -e "$work/sim.out" ]; then
        echo "--- simulator"; tail -n 15 "$work/sim.out"
    fi
    exit 1
}

# wait_for <what> <command...>: runs the command until it succeeds.
wait_for() {
    local what=$1
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: $what"
        sleep 0.1
    done
}
