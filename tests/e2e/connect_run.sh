#!/usr/bin/env bash
# The real program on a virtual X server against the simulator: the IP field
# is typed into, Connect is pressed, the configuration is sent from the System
# menu, Disconnect is pressed and File -> Exit is chosen as a person would,
# with xdotool. Every step waits for something it can see (the simulator's
# transcript, connection counts and configuration, the program's standard
# output and files) against one overall deadline; nothing relies on a pause
# being long enough. Screenshots go to the artifacts folder for people to look at.
#
#   connect_run.sh <kestrum> <kestrum-sim> <artifacts folder>
set -u
exe=$(realpath "$1")
simexe=$(realpath "$2")
art=$3

. "$(dirname "$0")/e2e_common.sh"
e2e_reexec_under_xvfb "$0" "$@"

deadline=$((SECONDS + 100))
work=$(mktemp -d)
mkdir -p "$art" "$work/run" "$work/config/Kestrum"
rm -f "$art"/*.png
trap cleanup EXIT

# --- the simulator, every port chosen by the system, its console on a fifo
mkfifo "$work/sim.in"
exec 3<>"$work/sim.in"
"$simexe" --no-demo --command-port 0 --notification-port 0 --json-port 0 \
    --daemon-port 0 --task-port 0 --task-fallback-port 0 \
    <&3 >"$work/sim.out" 2>&1 &
simpid=$!
sim_ready() { grep -q '^commands:' "$work/sim.out"; }
wait_for "the simulator's ports" sim_ready
port_of() { sed -n "s/^$1 port \([0-9]*\).*/\1/p" "$work/sim.out" | head -n 1; }

# Asks the simulator for its open connections and waits for the answer.
connections=""
ask_connections() {
    local before
    before=$(grep -c '^connections ' "$work/sim.out")
    echo connections >&3
    has_new() { [ "$(grep -c '^connections ' "$work/sim.out")" -gt "$before" ]; }
    wait_for "the simulator's connection counts" has_new
    connections=$(grep '^connections ' "$work/sim.out" | tail -n 1)
}
links_up() {
    ask_connections
    [[ $connections == *" command="[1-9]* && $connections == *" daemon=1"* &&
       $connections == *" notification=1"* ]]
}
links_closed() {
    ask_connections
    ! grep -q '=[1-9]' <<<"$connections"
}
transcript_has() {
    echo "transcript command" >&3
    grep -qxF "transcript command: $1" "$work/sim.out"
}
printed() { grep -qF "$1" "$work/kestrum.out"; }
menu_open() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -gt 1 ]; }
printed_times() { [ "$(grep -cF "$1" "$work/kestrum.out")" -ge "$2" ]; }

# --- the program, with preferences that point at the simulator. The stored
# address is one the simulator does not listen on: only the typed address
# can reach it.
cat >"$work/config/Kestrum/settings.conf" <<EOF
[conf]
language=en
ipaddress=127.0.0.2
daemon=$(port_of daemon)
tolvark=$(port_of command)
tolvark_ncpi=$(port_of notification)
protobuf=$(port_of jsonapi)
EOF
start_program "$exe"
wait_for_main_window
# No window manager runs: the window is given the keyboard directly, and its
# first field, the IP address, takes it.
timeout 20 xdotool windowfocus --sync "$window" || fail "the window did not take the focus"

# --- Connect
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 30 "127.0.0.1"
xdotool key Tab space
wait_for "the identification request" transcript_has '*IDN?'
wait_for "the remote entries to be enabled" printed "SETREMOTECONTROLS true"
wait_for "the links to be up" links_up
import -window root "$art/connected.png" || fail "no screenshot"

# --- The Telemetry page, the last of the page tabs, and back. Once both
# pages are filled, the page tabs hold the focus that the Connect press passed
# on; Right and Left move along them. The Telemetry page prints its group
# count each time it is filled, on the connection and on its selection.
wait_for "the pages to be filled" printed "device names"
wait_for "the Telemetry rows to be filled" printed "TelemetryMonitorTab::create_groups"
groups_filled=$(grep -cF "TelemetryMonitorTab::create_groups" "$work/kestrum.out")
# The whole screen, so that the three rows of tiles have their full height.
xdotool windowsize --sync "$window" 1600 1000 || fail "the window was not resized"
xdotool key Right Right Right Right Right Right Right
wait_for "the Telemetry page" printed_times "TelemetryMonitorTab::create_groups" $((groups_filled + 1))
sleep 1 # its first frames, for the picture only
import -window root "$art/telemetry.png" || fail "no screenshot"
xdotool key Left Left Left Left Left Left Left

# --- System -> Send configuration. The File menu opens under a click on its
# title; Right moves to the System menu. Whether that menu opens with its first
# entry ("Read configuration", harmless here) active or none depends on how
# it was opened, so one Down is tried first and a second Down after it.
sent() { [ -s "$work/run/config.json" ]; }
for downs in "Down" "Down Down"; do
    xdotool mousemove --window "$window" 15 10 click 1
    wait_for "the File menu" menu_open
    # shellcheck disable=SC2086
    xdotool key Right $downs Return
    for _ in $(seq 30); do sent && break; sleep 0.1; done
    sent && break
    xdotool key Escape Escape
done
wait_for "config.json to be written" sent
config_held() {
    local before
    before=$(grep -c '^config ' "$work/sim.out")
    echo "config $work/received.json" >&3
    has_new() { [ "$(grep -c '^config ' "$work/sim.out")" -gt "$before" ]; }
    wait_for "the simulator's configuration" has_new
    cmp -s "$work/received.json" "$work/run/config.json"
}
wait_for "the simulator to hold the text of config.json" config_held

# --- Disconnect. The press disabled the button, which passed the focus on to
# the page tabs; the button takes it back once enabled (100 ms after a link
# came up). A key that finds it still disabled lands in the field or the tabs
# and changes nothing there, and the next one goes the other way.
keys="shift+Tab"
until printed "SETREMOTECONTROLS false"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Disconnect was not pressed"
    xdotool key "$keys" space
    for _ in $(seq 50); do printed "SETREMOTECONTROLS false" && break; sleep 0.1; done
    [ "$keys" = "shift+Tab" ] && keys="Tab" || keys="shift+Tab"
done
wait_for "every connection to close" links_closed
import -window root "$art/disconnected.png" || fail "no screenshot"

# --- File -> Exit: the menu opens under a click on its title at the left of
# the menu bar; Up picks its last entry.
xdotool mousemove --window "$window" 15 10 click 1
wait_for "the File menu" menu_open
xdotool key Up Return
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for "the program to exit" exited
wait "$pid"
rc=$?
pid=""
check_program_end "$rc"
echo "ok: connected, sent the configuration, disconnected and exited; screenshots in $art"
