#!/usr/bin/env bash
# Checks that the SSH test peer is the sandbox it should be before any test
# runs commands on it: no tolvar outside, the same private network namespace
# as the tests, and, inside as tolvar through the peer's own session wrapper,
# no write access to /etc, write access to /opt and the fakes in front of the
# real programs. Exit 77: the peer was not started (skipped).
set -uo pipefail
STATE=$1
[ -f "$STATE/ready" ] || { echo "SSH test peer not running: skipped"; exit 77; }
failed=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        failed=1
    fi
}
LEAD=$(cat "$STATE/namespace.pid")
PEER_UID=$(cat "$STATE/uid")

check "no tolvar account outside the peer" bash -c '! getent passwd tolvar >/dev/null'
check "the tests share the peer's network namespace" \
    test "$(readlink /proc/self/ns/net)" = "$(cat "$STATE/netns")"
check "that namespace has no interface but lo" \
    test "$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/self/net/dev)" = lo
check "the peer has a mount namespace of its own" \
    test "$(readlink "/proc/$LEAD/ns/mnt")" != "$(readlink /proc/self/ns/mnt)"

inside() {
    nsenter -t "$LEAD" -m -- setpriv --reuid="$PEER_UID" --regid="$PEER_UID" --clear-groups \
        --inh-caps=-all env -i HOME=/home/tolvar SSH_ORIGINAL_COMMAND="$1" \
        /usr/local/bin/peer-session
}
check "tolvar exists inside" inside 'test "$(id -un)" = tolvar'
check "tolvar cannot write /etc" inside '! touch /etc/peer-probe 2>/dev/null'
check "tolvar cannot write the real /usr/bin" inside '! touch /usr/bin/peer-probe 2>/dev/null'
check "tolvar can write /opt" inside 'touch /opt/peer-probe && rm /opt/peer-probe'
check "tolvar can write /etc/netplan" inside 'touch /etc/netplan/p && rm /etc/netplan/p'
for program in sudo systemctl netplan reboot lsb_release; do
    check "$program is the fake" inside "test \"\$(command -v $program)\" = /usr/local/bin/$program"
done
check "sudo never elevates" inside 'test "$(echo qzplow | sudo -S -p "" id -u)" = "$(id -u)"'
check "the fakes belong to root" inside 'test "$(stat -c %u /usr/local/bin/sudo)" = 0'
: >"$STATE/root/var/journal"
exit $failed
