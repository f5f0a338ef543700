# shellcheck shell=bash
# A virtual X server of the test's own, for the tests that open windows;
# sourced, not run.
#
# The server picks a free display number itself (-displayfd) and names it once
# it accepts connections, so no two tests can pick the same number from lock
# files, and no test starts before its server is ready. It does not reset when
# its last client goes (-noreset): a test that closes its program and starts
# another finds the same server. It is stopped, and waited for, when the test
# ends, whichever way it ends; its own output (errors included) is kept in the
# test's artifacts. A server that ends while its test runs fails the test,
# which then says that the X server was lost and shows the server's log.

# n seconds (or tries) at rest, stretched by KESTRUM_TEST_TIME_SCALE as every
# other deadline of the tests (tests/support/time_scale.h).
scaled() {
    awk -v n="$1" -v s="${KESTRUM_TEST_TIME_SCALE:-1}" \
        'BEGIN { if (s !~ /^[0-9]+(\.[0-9]*)?$/ || s < 1) s = 1; printf "%d", n * s }'
}

_xserver_pid=""
_xserver_cmd=""
_xserver_dir=""
_xserver_log=""
_xserver_display=""

# Starts the command in the background without this shell's traps, which
# would otherwise run in the child if a signal reached it before the command
# replaced it.
_xserver_spawn() {
    (
        trap - EXIT TERM INT
        exec "$@"
    ) &
}

# True when the server process has ended (a zombie not yet reaped included).
_xserver_ended() {
    local state
    state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 1)
    [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

_xserver_show_log() {
    echo "--- X server log ($_xserver_log)"
    tail -n 40 "$_xserver_log" 2>/dev/null
}

# _xserver_lost <wait status>: the server ended on its own.
_xserver_lost() {
    local how="with code $1"
    [ "$1" -gt 128 ] && how="by signal $(kill -l "$1" 2>/dev/null || echo $(($1 - 128)))"
    echo "FAIL: the X server $_xserver_display was lost while the test ran (it ended $how)"
    _xserver_show_log
}

# Stops the server and waits for it to end; a deadline only catches a server
# that hangs on its way out, which is then killed.
_xserver_stop() {
    [ -n "$_xserver_pid" ] || return 0
    local guard ended
    kill -TERM "$_xserver_pid" 2>/dev/null
    _xserver_spawn sleep "$(scaled 20)"
    guard=$!
    wait -n -p ended "$_xserver_pid" "$guard" 2>/dev/null
    if [ "${ended:-}" = "$guard" ]; then
        echo "the X server $_xserver_display did not end when asked to; it is killed"
        kill -KILL "$_xserver_pid" 2>/dev/null
    else
        kill "$guard" 2>/dev/null
    fi
    wait "$_xserver_pid" "$guard" 2>/dev/null
    _xserver_pid=""
}

# The trap of the process that owns the server: the command is ended first,
# then the server.
_xserver_end() {
    if [ -n "$_xserver_cmd" ]; then
        kill -TERM "$_xserver_cmd" 2>/dev/null
        wait "$_xserver_cmd" 2>/dev/null
        _xserver_cmd=""
    fi
    _xserver_stop
    [ -z "$_xserver_dir" ] || rm -rf "$_xserver_dir"
    _xserver_dir=""
}

# xserver_run <width>x<height> <log file> <command...>: runs the command with
# DISPLAY set to a server of its own with one screen of that size, and
# returns the command's exit code; or 1 when the server did not start or was
# lost (the command is then ended at once). Exits 77 (skipped) where Xvfb is
# missing. Takes over the EXIT, TERM and INT traps of the calling shell, which
# is meant to end with this call.
xserver_run() {
    local size=$1 log=$2
    shift 2
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "SKIP: Xvfb is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
    mkdir -p "$(dirname "$log")"
    _xserver_log=$log
    _xserver_dir=$(mktemp -d)
    trap _xserver_end EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    # The server writes its display number to the pipe once it accepts
    # connections and closes it; if it ends before that, the pipe ends empty.
    mkfifo "$_xserver_dir/display"
    (
        trap - EXIT TERM INT
        exec Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
            3>"$_xserver_dir/display" </dev/null >"$log" 2>&1
    ) &
    _xserver_pid=$!
    local fd number=""
    exec {fd}<"$_xserver_dir/display"
    read -r -t "$(scaled 30)" -u "$fd" number
    exec {fd}<&-
    if ! [[ $number =~ ^[0-9]+$ ]]; then
        if _xserver_ended "$_xserver_pid"; then
            echo "FAIL: the X server did not start"
        else
            echo "FAIL: the X server did not name its display within $(scaled 30) s"
        fi
        _xserver_show_log
        return 1
    fi
    _xserver_display=:$number
    export DISPLAY=$_xserver_display
    echo "X server $DISPLAY (pid $_xserver_pid), its log in $log"

    _xserver_spawn "$@"
    _xserver_cmd=$!
    local ended="" rc
    wait -n -p ended "$_xserver_cmd" "$_xserver_pid"
    rc=$?
    if [ "$ended" = "$_xserver_pid" ]; then
        _xserver_pid=""
        kill -TERM "$_xserver_cmd" 2>/dev/null
        wait "$_xserver_cmd" 2>/dev/null
        _xserver_cmd=""
        _xserver_lost "$rc"
        return 1
    fi
    _xserver_cmd=""
    # The command may have failed because the server went away under it.
    if _xserver_ended "$_xserver_pid"; then
        wait "$_xserver_pid"
        local xrc=$?
        _xserver_pid=""
        _xserver_lost "$xrc"
        return 1
    fi
    _xserver_stop
    return "$rc"
}
