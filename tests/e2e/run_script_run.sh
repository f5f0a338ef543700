#!/usr/bin/env bash
# The README's first command, scripts/run.sh, on a virtual X server with the
# programs already built (KESTRUM_RUN_BUILT): with nothing on 127.0.0.1:5025
# it starts the simulator, the window's Connect reaches that simulator, and
# the simulator is gone once the window has closed; with --no-sim, with an
# address, or with the port already answering, the window starts alone.
# Must run alone in a network namespace of its own (port 5025 is fixed).
#
#   run_script_run.sh <run.sh> <build folder> <artifacts folder>
set -u
script=$(realpath "$1")
built=$(realpath "$2")
art=$3

. "$(dirname "$0")/e2e_common.sh"
# Port 5025 of the machine itself may be another program's: only a network
# namespace of the test's own (loopback alone) gives it to this test.
if [ "$(ip -o link show 2>/dev/null | awk -F': ' '{ print $2 }')" != "lo" ]; then
    echo "SKIP: not in a network namespace of its own (scripts/test.sh runs the tests in one as root)"
    exit 77
fi
e2e_rerun_under_xserver "$0" "$@"

deadline=$((SECONDS + $(scaled 240)))
work=$(mktemp -d)
mkdir -p "$art" "$work/config"
rm -f "$art"/*.png
runpid=""
e2e_program_sanitizer_options
trap 'kill "$runpid" 2>/dev/null; cleanup' EXIT

command_port_answers() { timeout 2 bash -c 'exec 3<>/dev/tcp/127.0.0.1/5025' 2>/dev/null; }
said() { grep -qF "$1" "$work/kestrum.out"; }
# The window of this run: the program is run.sh's child.
find_run_window() {
    kill -0 "$runpid" 2>/dev/null || fail "run.sh ended early"
    window=$(xdotool search --onlyvisible --name '^Kestrum v' 2>/dev/null | head -n 1)
    [ -n "$window" ] && pid=$(xdotool getwindowpid "$window" 2>/dev/null) && [ -n "$pid" ]
}

# start_run <arguments...>: run.sh with fresh preferences (the default
# address 127.0.0.1 and ports); its output (the program's included, a line at
# a time) goes to $work/kestrum.out. Waits for the window.
start_run() {
    rm -rf "$work/config"/* "$work/kestrum.out" "$work/kestrum.err"
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb KESTRUM_RUN_BUILT="$built" \
        stdbuf -oL bash "$script" "$@" >"$work/kestrum.out" 2>"$work/kestrum.err" &
    runpid=$!
    wait_for "the main window" find_run_window
}

# exit_run: File -> Exit, as a person would; then run.sh must end with the
# program's exit code.
menu_open() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -gt 1 ]; }
exit_run() {
    timeout "$(scaled 20)" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
    xdotool mousemove --window "$window" 15 10 click 1
    wait_for "the File menu" menu_open
    xdotool key Up Return
    ended() { ! kill -0 "$runpid" 2>/dev/null; }
    wait_for "run.sh to end with the window" ended
    wait "$runpid"
    local rc=$?
    runpid=""
    pid=""
    check_program_end "$rc"
}

# --- A wrong address starts nothing.
bash "$script" 1.2.3 >"$work/wrong.out" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "run.sh 1.2.3 gave $rc"
grep -q "not an IPv4 address: 1.2.3" "$work/wrong.out" || fail "no word on the wrong address"

# --- Nothing on 5025: the simulator starts, Connect reaches it.
command_port_answers && fail "something already answers on 127.0.0.1:5025"
start_run
simpid=$(sed -n 's/^run\.sh: kestrum-sim (pid \([0-9]*\)) serves 127\.0\.0\.1 with its demo model.*/\1/p' "$work/kestrum.out")
[ -n "$simpid" ] || fail "run.sh did not say that it started the simulator"
[ "$(grep -c '^run\.sh: ' "$work/kestrum.out")" -eq 1 ] || fail "more than one line of run.sh"
timeout "$(scaled 20)" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
# The IP field holds the stored 127.000.000.001 and has the keyboard; Tab
# reaches Connect.
xdotool key Tab space
wait_for "the remote entries to be enabled" said "SETREMOTECONTROLS true"
wait_for "the pages to show the simulator's axes" said "device names"
# The program's command link ends at the simulator run.sh started.
linked_to_sim() {
    ss -Htnp state established '( sport = :5025 )' 2>/dev/null | grep -q "pid=$simpid,"
}
wait_for "the simulator to hold the command link" linked_to_sim
sleep 1 # nothing to wait on: the repaint, for the picture only
import -window root "$art/connected.png" || fail "no screenshot"
exit_run
kill -0 "$simpid" 2>/dev/null && fail "the simulator $simpid still runs after the window closed"
simpid=""
command_port_answers && fail "127.0.0.1:5025 still answers after the window closed"

# --- The window alone: --no-sim, or an address of the engineer's own.
for args in "--no-sim" "10.1.2.3"; do
    start_run $args
    said "run.sh: no simulator" || fail "run.sh $args did not say that it starts no simulator"
    command_port_answers && fail "run.sh $args started a simulator"
    exit_run
done

# --- Something already answers on 5025: it is left alone, no second one.
"$built/kestrum-sim" --no-demo --notification-port 0 --json-port 0 --daemon-port 0 \
    --task-port 0 --task-fallback-port 0 </dev/null >"$work/sim.out" 2>&1 &
simpid=$!
sim_ready() { grep -q '^commands:' "$work/sim.out"; }
wait_for "a simulator of the test's own" sim_ready
start_run
said "run.sh: 127.0.0.1:5025 already answers, so no simulator starts" ||
    fail "run.sh did not say that the port answers"
exit_run
kill -0 "$simpid" 2>/dev/null || fail "run.sh stopped a simulator it had not started"

echo "ok: run.sh started the simulator, Connect reached it, it stopped with the window; the window alone otherwise"
