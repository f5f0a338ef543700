#!/usr/bin/env bash
# Runs the layout test program on a virtual X server of the given size, so
# that the main window and the dialogs meet a real screen of that size.
# Exits 77 (skipped) where Xvfb is missing.
#
#   layout_run.sh <test_layout> <width> <height>
set -u
exe=$1
width=$2
height=$3
shift 3
if [ -z "${KESTRUM_LAYOUT_INNER:-}" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
        echo "SKIP: Xvfb is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
    KESTRUM_LAYOUT_INNER=1 exec xvfb-run -a -s "-screen 0 ${width}x${height}x24 -nolisten tcp" \
        bash "$0" "$exe" "$width" "$height" "$@"
fi
# Under X the torque chart draws with OpenGL; the driver is unloaded at exit,
# and the blocks it keeps are then reported as leaks LeakSanitizer can no
# longer place. The same widgets' leaks are looked for by their own tests on
# the offscreen platform.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
QT_QPA_PLATFORM=xcb exec "$exe" "$@"
