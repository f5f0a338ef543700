#!/usr/bin/env bash
# The X server that each window test owns, through the same start as the
# end-to-end scripts (e2e_rerun_under_xserver): two window tests started back
# to back each reach a screen of their own, whose server has ended by the time
# the test has ended, with the server's log kept in the
# test's artifacts; and a server killed while its test waits fails that test at
# once, saying that the X server was lost and showing its log, with the test
# itself ended.
#
#   own_xserver_run.sh <artifacts folder>
set -u
art=$1
mode=${2:-}
. "$(dirname "$0")/e2e_common.sh"

# --- A window test of its own ("probe" or "lost"): it records its display and
# its server's process (the one listening on the display's socket), and looks
# at the screen.
if [ -n "$mode" ]; then
    e2e_rerun_under_xserver "$0" "$@"
    number=${DISPLAY#:}
    server=$(ss -Hxlp | awk -v s="@/tmp/.X11-unix/X$number" '$5 == s' |
        sed -n 's/.*pid=\([0-9]*\),.*/\1/p' | head -n 1)
    [ -n "$server" ] || { echo "FAIL: no server listens for $DISPLAY"; exit 1; }
    echo "$number $server $$" >"$art/server"
    size=$(xdotool getdisplaygeometry) || { echo "FAIL: no screen on $DISPLAY"; exit 1; }
    [ "$size" = "1600 1000" ] || { echo "FAIL: a screen of $size on $DISPLAY"; exit 1; }
    if [ "$mode" = lost ]; then
        kill -KILL "$server"
        # A test whose screen went away waits for what it will never see: the
        # deadline only stops it where nothing ends it sooner.
        until_s=$((SECONDS + $(scaled 60)))
        while [ "$SECONDS" -lt "$until_s" ]; do sleep 0.1; done
        echo "FAIL: still waiting after $(scaled 60) s"
        exit 1
    fi
    exit 0
fi

work=$(mktemp -d)
trap cleanup EXIT
check() { "${@:2}" || fail "$1"; }

server_ended() { ! kill -0 "$1" 2>/dev/null; }

# --- Two window tests back to back.
for n in 1 2; do
    rm -rf "${art:?}/$n"
    mkdir -p "$art/$n"
    bash "$0" "$art/$n" probe >"$work/$n.out" 2>&1
    rc=$?
    cat "$work/$n.out"
    [ "$rc" -eq 77 ] && exit 77
    [ "$rc" -eq 0 ] || fail "window test $n ended with $rc"
    read -r number server _ <"$art/$n/server" || fail "window test $n did not record its server"
    check "the server :$number of window test $n outlived it" server_ended "$server"
    check "no X server log in the artifacts of window test $n" test -f "$art/$n/xserver.log"
done

# --- A server lost under its test.
rm -rf "${art:?}/lost"
mkdir -p "$art/lost"
bash "$0" "$art/lost" lost >"$work/lost.out" 2>&1
rc=$?
cat "$work/lost.out"
[ "$rc" -ne 0 ] || fail "the window test passed without its X server"
read -r number server inner <"$art/lost/server" || fail "the window test did not record its server"
check "the loss of :$number was not reported as such" \
    grep -qF "FAIL: the X server :$number was lost while the test ran (it ended by signal KILL)" "$work/lost.out"
check "the lost server's log was not shown" grep -qF -- "--- X server log ($art/lost/xserver.log)" "$work/lost.out"
check "the window test waited on after its server was lost" \
    test "$(grep -c '^FAIL:' "$work/lost.out")" -eq 1
check "the window test still runs" eval "! kill -0 $inner 2>/dev/null"
echo "ok: back-to-back window tests each had a server of their own, ended with them; a lost server was reported"
