#!/usr/bin/env bash
# Installs the dependencies, builds kestrum and its simulator, and starts kestrum.
#
#   run.sh [--no-sim] [address]
#
# Without arguments, when nothing answers on 127.0.0.1's command port 5025
# (the program's default address and port), the simulator kestrum-sim starts
# in the background with its demo model, so that Connect reaches a controller
# whose axes move; it stops when the window closes. With the address of a
# controller of your own, or with --no-sim, the window starts alone.
#
# KESTRUM_RUN_BUILT=<folder>: install and build nothing and run the programs
# already built in <folder> (the script's own test uses it).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '4p' "$0" | sed 's/^# *//'; }

sim=yes
address=""
for arg in "$@"; do
    case $arg in
    --no-sim) sim=no ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*)
        echo "run.sh: unknown option $arg; usage: $(usage)" >&2
        exit 2
        ;;
    *)
        # The address is only checked and shown: nothing else reads it.
        if [ -n "$address" ]; then
            echo "run.sh: one address only; usage: $(usage)" >&2
            exit 2
        fi
        if ! [[ $arg =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$ ]] ||
            ((10#${BASH_REMATCH[1]} > 255 || 10#${BASH_REMATCH[2]} > 255 ||
                10#${BASH_REMATCH[3]} > 255 || 10#${BASH_REMATCH[4]} > 255)); then
            echo "run.sh: not an IPv4 address: $arg; usage: $(usage)" >&2
            exit 2
        fi
        address=$arg
        sim=no
        ;;
    esac
done

if [ -n "${KESTRUM_RUN_BUILT:-}" ]; then
    build=$KESTRUM_RUN_BUILT
else
    bash scripts/deps.sh
    build=build
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --target kestrum kestrum-sim
fi

# True when a server accepts a connection on 127.0.0.1:5025 within 2 s.
command_port_answers() {
    timeout 2 bash -c 'exec 3<>/dev/tcp/127.0.0.1/5025' 2>/dev/null
}

simpid=""
simlog=""
stop_sim() {
    if [ -n "$simpid" ]; then
        kill "$simpid" 2>/dev/null || true
        wait "$simpid" 2>/dev/null || true
    fi
    [ -z "$simlog" ] || rm -f "$simlog"
}
trap stop_sim EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$address" ]; then
    echo "run.sh: no simulator; enter $address in the IP field and press Connect"
elif [ "$sim" = no ]; then
    echo "run.sh: no simulator (--no-sim)"
elif command_port_answers; then
    echo "run.sh: 127.0.0.1:5025 already answers, so no simulator starts"
else
    simlog=$(mktemp "${TMPDIR:-/tmp}/kestrum-sim.XXXXXX")
    # Its standard input ends at once: the simulator then goes on without a
    # console. Ctrl+C in the terminal reaches only the window; the simulator
    # is stopped when the window has closed.
    "$build/kestrum-sim" </dev/null >"$simlog" 2>&1 &
    simpid=$!
    # Ready once it names its console commands, after every port is open.
    ready_by=$((SECONDS + 30))
    until grep -q '^commands:' "$simlog"; do
        if ! kill -0 "$simpid" 2>/dev/null || [ "$SECONDS" -ge "$ready_by" ]; then
            why=$(head -n 1 "$simlog")
            stop_sim
            simpid=""
            simlog=""
            echo "run.sh: the simulator did not start (${why:-no answer}); the window starts alone"
            break
        fi
        sleep 0.1
    done
    [ -z "$simpid" ] ||
        echo "run.sh: kestrum-sim (pid $simpid) serves 127.0.0.1 with its demo model until the window closes: press Connect"
fi

rc=0
"$build/kestrum" || rc=$?
exit "$rc"
