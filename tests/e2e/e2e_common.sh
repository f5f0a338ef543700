# Shared by the end-to-end scripts; sourced, not run. The script sets $art
# (artifacts folder) before it calls e2e_rerun_under_xserver, $work (its
# temporary folder) and $deadline before it calls fail or wait_for, and $pid /
# $simpid once it starts the program and the simulator.

. "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"

# Runs the calling script again, as a child, on an X server of its own (one
# 1600 x 1000 screen; its log in the artifacts folder), and exits with its
# verdict; in that second run it returns at once. Exits 77 (skipped) where
# the tools are missing.
e2e_rerun_under_xserver() {
    local script=$1
    shift
    [ -n "${KESTRUM_E2E_INNER:-}" ] && return 0
    for tool in Xvfb xdotool import; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
            exit 77
        fi
    done
    export KESTRUM_E2E_INNER=1
    xserver_run 1600x1000 "$art/xserver.log" bash "$script" "$@"
    exit $?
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

# The program's sanitizer settings for a windowed run: fast allocation stacks
# keep it usable on a loaded machine, and the sanitizer runtime, first in line
# otherwise, lets the line-buffering library load before it. A sanitizer
# finding ends the program with code 86, told apart from its own exit codes.
e2e_program_sanitizer_options() {
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:fast_unwind_on_malloc=1:abort_on_error=0:exitcode=86"
}

# sanitizer_clean <stderr file>: true when the run reported nothing, or only
# the blocks that X's OpenGL driver keeps. Under X the chart series draw with
# OpenGL; the driver is unloaded at exit, so LeakSanitizer finds its kept
# blocks and can no longer place them ("<unknown module>"), or places them in
# the GLib and ICU libraries it pulled in. Any other finding, a direct leak, or
# a leaked block allocated from anywhere else fails.
sanitizer_clean() {
    local err=$1
    grep -q 'runtime error:' "$err" && return 1
    grep -q 'Sanitizer' "$err" || return 0
    grep -E 'ERROR: [A-Za-z]+Sanitizer' "$err" | grep -vq 'LeakSanitizer: detected memory leaks' && return 1
    grep -q '^Direct leak' "$err" && return 1
    grep -E '^ +#[1-9][0-9]* ' "$err" \
        | grep -vqE '\(<unknown module>\)|/libglib-2\.0\.so|/libicu[a-z0-9]*\.so' && return 1
    return 0
}

# check_program_end <exit code>: fails the run on a bad exit or a finding.
check_program_end() {
    local rc=$1
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 86 ]; then
        fail "exit code $rc"
    fi
    sanitizer_clean "$work/kestrum.err" || fail "sanitizer report"
    [ "$rc" -eq 0 ] || echo "note: leaks of the unloaded OpenGL driver ignored"
}

# start_program <kestrum>: starts the program on the virtual display, from
# $work/run, with its preferences in $work/config; its standard output goes to
# a file, which the C library would fill a block at a time, while lines are
# what is waited for. Sets $pid.
start_program() {
    e2e_program_sanitizer_options
    (cd "$work/run" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb exec stdbuf -oL "$1") \
        >"$work/kestrum.out" 2>"$work/kestrum.err" &
    pid=$!
}

# wait_for_main_window: waits until the main window shows; sets $window.
window=""
find_window() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    window=$(xdotool search --onlyvisible --name '^Kestrum v' 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
wait_for_main_window() {
    wait_for "the main window" find_window
}
