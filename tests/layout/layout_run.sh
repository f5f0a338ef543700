#!/usr/bin/env bash
# Runs the layout test program on a virtual X server of its own of the given
# size (tests/support/xserver.sh), so that the main window and the dialogs
# meet a real screen of that size; the server's log goes to the given file.
# Exits 77 (skipped) where Xvfb is missing.
#
#   layout_run.sh <test_layout> <width> <height> <X server log> [test arguments...]
set -u
exe=$1
width=$2
height=$3
log=$4
shift 4
. "$(dirname "$0")/../support/xserver.sh"
# Under X the torque chart draws with OpenGL; the driver is unloaded at exit,
# and the blocks it keeps are then reported as leaks LeakSanitizer can no
# longer place. The same widgets' leaks are looked for by their own tests on
# the offscreen platform.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export QT_QPA_PLATFORM=xcb
xserver_run "${width}x${height}" "$log" "$exe" "$@"
exit $?
