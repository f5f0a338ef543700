#!/usr/bin/env bash
# Starts the SSH test peer: a real OpenSSH server on 127.0.0.1:22 in a private
# mount namespace, where an unprivileged account "tolvar" exists and the
# controller's programs (sudo, systemctl, netplan, reboot, ...) are fakes that
# only write a journal. Beside it, failure peers: 127.0.0.2:22 refuses tolvar,
# 127.0.0.3:22 answers with a banner that is not SSH, 127.0.0.4:22 has nothing.
#
# The machine's own accounts, files, network and power state stay untouched:
# the peer runs only inside the private network namespace that
# scripts/test.sh makes, every file it changes is a sandbox folder under the
# state folder bind-mounted over the real path, and no fake elevates.
#
# Usage: start.sh <state folder> <banner program>. Exit 77: skipped.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
STATE=$1
BANNER=$2

skip() {
    echo "SSH test peer not started: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it needs root"
# A network namespace with nothing but loopback, as scripts/test.sh makes one.
interfaces=$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/self/net/dev)
[ "$interfaces" = lo ] ||
    skip "it runs only in a network namespace that has no interface but lo (scripts/test.sh)"
for tool in unshare nsenter setpriv mount ssh-keygen perl getent /usr/sbin/sshd /usr/bin/scp; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
getent passwd sshd >/dev/null || skip "the privilege separation account sshd is missing"
if getent passwd tolvar >/dev/null; then
    echo "this machine has an account tolvar of its own: the peer would stand in for it" >&2
    exit 1
fi

bash "$HERE/stop.sh" "$STATE" >/dev/null
rm -rf "$STATE"
mkdir -p "$STATE"
R=$STATE/root
mkdir -p "$R"/{tmp,home,netplan,opt,bin,var,etc} "$STATE/keys" "$STATE/overlay"

# A user and group id that this machine does not use.
PEER_UID=20000
while getent passwd "$PEER_UID" >/dev/null || getent group "$PEER_UID" >/dev/null; do
    PEER_UID=$((PEER_UID + 1))
done
echo "$PEER_UID" >"$STATE/uid"
readlink /proc/self/ns/net >"$STATE/netns"

# Copies of the account files with tolvar added; bind-mounted over the real
# ones inside the peer's mount namespace only.
HASH=$(perl -e 'print crypt("qzplow", "\$6\$kestrumpeer\$")')
cp /etc/passwd /etc/group "$R/etc/"
cp /etc/shadow "$R/etc/"
echo "tolvar:x:$PEER_UID:$PEER_UID:Kestrum test peer:/home/tolvar:/bin/bash" >>"$R/etc/passwd"
echo "tolvar:x:$PEER_UID:" >>"$R/etc/group"
echo "tolvar:$HASH:19000:0:99999:7:::" >>"$R/etc/shadow"
chmod 644 "$R/etc/passwd" "$R/etc/group"
chmod 640 "$R/etc/shadow"

chmod 1777 "$R/tmp"
chown "$PEER_UID:$PEER_UID" "$R/home" "$R/netplan" "$R/opt" "$R/var"
chmod 700 "$R/home"
install -m 755 "$HERE"/fakes/* "$R/bin/"
: >"$R/var/journal"
echo inactive >"$R/var/orbisd.state"
chown "$PEER_UID:$PEER_UID" "$R/var/journal" "$R/var/orbisd.state"

# Host keys of this run only; the refusing peer has keys of its own.
for name in main refuse; do
    ssh-keygen -q -t ed25519 -N '' -C "peer-$name" -f "$STATE/keys/$name-ed25519"
    ssh-keygen -q -t ecdsa -b 256 -N '' -C "peer-$name" -f "$STATE/keys/$name-ecdsa"
done

# Inside the namespace the state folder is reached as /run/peer, so that it
# stays visible when it lies under one of the folders mounted over.
write_config() { # name address allowed-users
    cat >"$STATE/sshd-$1.conf" <<CONF
ListenAddress $2:22
HostKey /run/peer/keys/$1-ed25519
HostKey /run/peer/keys/$1-ecdsa
PidFile /run/peer/sshd-$1.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
AuthorizedKeysFile none
PermitRootLogin no
PermitEmptyPasswords no
AllowUsers $3
ForceCommand /usr/local/bin/peer-session
AllowTcpForwarding no
AllowAgentForwarding no
AllowStreamLocalForwarding no
X11Forwarding no
PermitTunnel no
PermitUserEnvironment no
PrintMotd no
PrintLastLog no
UseDNS no
StrictModes no
MaxStartups 64
MaxSessions 64
LoginGraceTime 60
LogLevel VERBOSE
CONF
}
write_config main 127.0.0.1 tolvar
write_config refuse 127.0.0.2 nobody

unshare -m --propagation private -- bash "$HERE/inside.sh" "$STATE" "$BANNER" \
    </dev/null >"$STATE/inside.log" 2>&1 &
echo $! >"$STATE/namespace.pid"

# Ready when all three listeners answer.
listening() {
    (exec 3<>"/dev/tcp/$1/22") 2>/dev/null
}
# Up to ten seconds at rest, longer on a loaded machine (the factor of every
# deadline of the tests, tests/support/time_scale.h).
tries=$(awk -v s="${KESTRUM_TEST_TIME_SCALE:-1}" \
    'BEGIN { if (s !~ /^[0-9]+(\.[0-9]*)?$/ || s < 1) s = 1; printf "%d", 100 * s }')
for _ in $(seq 1 "$tries"); do
    if listening 127.0.0.1 && listening 127.0.0.2 && listening 127.0.0.3; then
        touch "$STATE/ready"
        echo "SSH test peer ready (tolvar is uid $PEER_UID)"
        exit 0
    fi
    if ! kill -0 "$(cat "$STATE/namespace.pid")" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
echo "SSH test peer did not start:" >&2
cat "$STATE/inside.log" "$STATE"/sshd-*.log >&2 2>/dev/null || true
bash "$HERE/stop.sh" "$STATE"
exit 1
