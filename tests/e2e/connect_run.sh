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
e2e_rerun_under_xserver "$0" "$@"

deadline=$((SECONDS + $(scaled 150)))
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
timeout "$(scaled 20)" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"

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

# --- The Axis control page (the first page), connected, with the one-axis
# correction panel open, at 1600 x 1000 and at 1280 x 800: the page must
# neither cut its texts nor leave the panel without room.
size_is() {
    local g
    g=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    [ "$g" = "$1x$2" ]
}
# settled_shot <file> <width> <height>: a screenshot once the program has
# drawn the window at that size (no window manager paints its corner black
# meanwhile) and two shots in a row are alike.
settled_shot() {
    local last="" now
    while :; do
        import -window root "$1" || fail "no screenshot"
        now=$(md5sum <"$1")
        if [ "$now" = "$last" ] &&
            [ "$(convert "$1" -format "%[pixel:p{$(( $2 - 3 )),$(( $3 - 3 ))}]" info:)" != "srgb(0,0,0)" ]; then
            return 0
        fi
        last=$now
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen did not settle"
        sleep 0.5
    done
}
# pixels <shot> <x>: "y r+g+b" for the pixel column x of a screenshot, from
# y = 100 (below the menus) down.
pixels() {
    convert "$1" -crop "1x700+$2+100" txt:- 2>/dev/null |
        awk 'NR > 1 { split($0, f, /[(),: ]+/); print f[2] + 100, f[3] + f[4] + f[5] }'
}
# expander_y <shot> <x>: the middle of the button in that pixel column: the
# only control there whose two (dark) border lines are 15 to 40 pixels apart.
expander_y() {
    pixels "$1" "$2" | awk '$2 < 600 {
        if (last && $1 - last >= 15 && $1 - last <= 40) { print int(($1 + last) / 2); exit }
        last = $1 }'
}
# The page prints each opening and closing of the correction panel (its
# console lines end in CR LF).
panel_open() { grep -E '^correction panel: ' "$work/kestrum.out" | tail -n 1 | grep -q ': open'; }
wait_for "the Axis control page to show axis 0" printed_times "device names X1, X2" 1
# Its correction table comes after it, asked without holding the window.
wait_for "the correction table of axis 0" printed "update_correction_table: "
xdotool windowsize "$window" 1600 1000
wait_for "the window at 1600 x 1000" size_is 1600 1000
settled_shot "$work/page.png" 1600 1000
# tiles_left <shot>: the left edge of the column of tiles at the right of the
# page: the first pixel of their green background on the row y = 150.
tiles_left() {
    convert "$1" -crop "1600x1+0+150" txt:- 2>/dev/null |
        awk -F'[(),: ]+' 'NR > 1 && $3 == 6 && $4 == 200 && $5 == 37 { print $1; exit }'
}
# Axis X's table is switched on in the simulator, so the panel opens with it,
# unless the table was asked for before the JSON API link was up: then the
# expander at the right of the plot, just left of the tiles, opens it.
if ! panel_open; then
    left=$(tiles_left "$work/page.png")
    [ -n "$left" ] || fail "no tiles found"
    x=$((left - 21))
    y=$(expander_y "$work/page.png" "$x")
    [ -n "$y" ] || fail "no expander found"
    xdotool mousemove --window "$window" "$x" "$y" click 1
    wait_for "the correction panel to open" panel_open
fi
settled_shot "$art/axis_control_1600x1000.png" 1600 1000
xdotool windowsize "$window" 1280 800
wait_for "the window at 1280 x 800" size_is 1280 800
settled_shot "$work/page.png" 1280 800
import -window root -crop 1280x800+0+0 "$art/axis_control_1280x800.png" || fail "no screenshot"

# --- System -> Send configuration. The File menu opens under a click on its
# title; Right moves to the System menu. Whether that menu opens with its first
# entry ("Read configuration", harmless here) active or none depends on how
# it was opened, so one Down is tried first and a second Down after it. Sending
# asks first, naming what is sent and where: its Yes is pressed.
sent() { [ -s "$work/run/config.json" ]; }
asking() {
    xdotool search --all --onlyvisible --pid "$pid" --name '^Send configuration$' >/dev/null 2>&1
}
for downs in "Down" "Down Down"; do
    xdotool mousemove --window "$window" 15 10 click 1
    wait_for "the File menu" menu_open
    # shellcheck disable=SC2086
    xdotool key Right $downs Return
    for _ in $(seq "$(scaled 30)"); do asking && break; sleep 0.1; done
    asking && xdotool key alt+y
    for _ in $(seq "$(scaled 30)"); do sent && break; sleep 0.1; done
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

# --- Disconnect: the button spans the left half of its row whatever the
# window's size; a click that finds it still disabled (for 100 ms after a link
# came up) does nothing, and the next one presses it.
until printed "SETREMOTECONTROLS false"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Disconnect was not pressed"
    xdotool mousemove --window "$window" 60 70 click 1
    for _ in $(seq "$(scaled 50)"); do printed "SETREMOTECONTROLS false" && break; sleep 0.1; done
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
