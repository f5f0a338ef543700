#!/usr/bin/env bash
# Runs inside the peer's private mount namespace: puts the sandbox folders
# over the real paths, then runs the peers until stop.sh ends them.
set -euo pipefail
STATE=$1
BANNER=$2

# The mounts below must stay in this namespace.
mount --make-rprivate /

mount -t tmpfs -o mode=755 peer-run /run
mkdir -m 755 /run/sshd /run/peer
mount --bind "$STATE" /run/peer
P=/run/peer
R=$P/root

# /etc and /var get a writable layer kept in memory, so that the mount points
# below can be made without touching the real folders.
mount -t tmpfs -o mode=755 peer-overlay "$P/overlay"
for dir in etc var; do
    mkdir -p "$P/overlay/$dir-upper" "$P/overlay/$dir-work"
    mount -t overlay "peer-$dir" \
        -o "lowerdir=/$dir,upperdir=$P/overlay/$dir-upper,workdir=$P/overlay/$dir-work" "/$dir"
done
mkdir -p /etc/netplan /var/peer

for file in passwd group shadow; do
    mount --bind "$R/etc/$file" "/etc/$file"
done
mount --bind "$R/netplan" /etc/netplan
mount --bind "$R/var" /var/peer
mount --bind "$R/opt" /opt
mount --bind "$R/bin" /usr/local/bin
mount -t tmpfs -o mode=755 peer-home /home
mkdir /home/tolvar
mount --bind "$R/home" /home/tolvar
# The build folder may itself lie under /tmp, which the sandbox hides next:
# the banner peer runs from a copy in the peer's own folder.
cp "$BANNER" "$P/peer_banner"
BANNER=$P/peer_banner
mount --bind "$R/tmp" /tmp

/usr/sbin/sshd -D -f "$P/sshd-main.conf" -E "$P/sshd-main.log" &
/usr/sbin/sshd -D -f "$P/sshd-refuse.conf" -E "$P/sshd-refuse.log" &
"$BANNER" 127.0.0.3 22 &
jobs -p >"$P/peers.pid"
wait
