#!/usr/bin/env bash
# Stops the SSH test peer that start.sh started: every process in its mount
# namespace, each by its id.
set -uo pipefail
STATE=$1
rm -f "$STATE/ready"
[ -f "$STATE/namespace.pid" ] || exit 0
LEAD=$(cat "$STATE/namespace.pid")
rm -f "$STATE/namespace.pid"
NS=$(readlink "/proc/$LEAD/ns/mnt" 2>/dev/null) || exit 0
[ "$NS" != "$(readlink /proc/self/ns/mnt)" ] || exit 0

# One find over /proc instead of a readlink per process: forks are slow on a
# busy machine.
PATTERN=${NS//[/\\[}
PATTERN=${PATTERN//]/\\]}
members() {
    find /proc/[0-9]*/ns/mnt -maxdepth 0 -lname "$PATTERN" 2>/dev/null | cut -d/ -f3
}
# The peers first: the namespace's lead shell waits for them, reaps them and
# then ends by itself. Whatever is left after that is killed.
for signal in TERM KILL; do
    pids=$(members)
    [ -n "$pids" ] || break
    for pid in $pids; do
        if [ "$signal" = KILL ] || [ "$pid" != "$LEAD" ]; then
            kill "-$signal" "$pid" 2>/dev/null
        fi
    done
    for _ in $(seq 1 50); do
        [ -z "$(members)" ] && break
        sleep 0.1
    done
done
if [ -n "$(members)" ]; then
    echo "SSH test peer processes left: $(members)" >&2
    exit 1
fi
echo "SSH test peer stopped"
