#!/usr/bin/env bash
# The real program on a virtual X server with the preferences of a first run:
# it opens in Russian; English is then chosen from the Language menu as a
# person would, with xdotool. Screenshots of both go to the artifacts folder.
#
#   language_run.sh <kestrum> <artifacts folder>
set -u
exe=$(realpath "$1")
art=$2

. "$(dirname "$0")/e2e_common.sh"
e2e_rerun_under_xserver "$0" "$@"

deadline=$((SECONDS + $(scaled 48)))
work=$(mktemp -d)
mkdir -p "$art" "$work/run" "$work/config"
rm -f "$art"/*.png
trap cleanup EXIT
printed() { grep -qF "$1" "$work/kestrum.out"; }

start_program "$exe"
wait_for_main_window
wait_for "the stored language" printed "Updating language to ru"
timeout "$(scaled 20)" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
sleep 0.5 # nothing to wait on: the first paint
import -window root "$art/russian.png" || fail "no screenshot"

# Settings -> Language -> English: the File menu opens under a click on its
# title at the left of the menu bar; Right walks to the third menu, whose
# first entry, Language, opens its submenu; English is its second entry.
menu_open() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -gt 1 ]; }
for keys in "Right Right Right Down Return" "Right Right Down Right Down Return"; do
    xdotool mousemove --window "$window" 15 10 click 1
    wait_for "the File menu" menu_open
    # shellcheck disable=SC2086
    xdotool key --delay 150 $keys
    for _ in $(seq "$(scaled 30)"); do printed "Updating language to en" && break; sleep 0.1; done
    printed "Updating language to en" && break
    xdotool key Escape Escape Escape Escape
done
printed "Updating language to en" || fail "English was not chosen from the menu"
# The preference reaches its file when the settings are next synchronised.
stored_english() { grep -qs '^language=en$' "$work/config/Kestrum/settings.conf"; }
wait_for "English to be stored" stored_english
sleep 0.5 # nothing to wait on: the repaint
import -window root "$art/english.png" || fail "no screenshot"

kill "$pid"
wait "$pid" 2>/dev/null
pid=""
sanitizer_clean "$work/kestrum.err" || fail "sanitizer report"
echo "ok: opened in Russian, switched to English; screenshots in $art"
