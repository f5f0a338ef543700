#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test kestrum.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# openssh-server is here only for the SSH test peer, which the tests start by
# themselves in private namespaces. A fresh install must start no SSH server
# on this machine, neither now (policy-rc.d refuses every service start while
# the packages go in) nor at boot (Debian's ssh service does not run while
# /etc/ssh/sshd_not_to_be_run exists). A server the machine already has is
# left as it is.
if ! dpkg-query -W -f='${Status}' openssh-server 2>/dev/null | grep -q "ok installed"; then
    $SUDO mkdir -p /etc/ssh
    $SUDO touch /etc/ssh/sshd_not_to_be_run
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\n# No service starts while kestrum installs its packages.\nexit 101\n' |
            $SUDO tee /usr/sbin/policy-rc.d >/dev/null
        $SUDO chmod 755 /usr/sbin/policy-rc.d
        trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
    fi
fi

$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    g++ cmake ninja-build pkg-config \
    qtbase5-dev libqt5charts5-dev qttools5-dev-tools \
    libssh2-1-dev libssl-dev doctest-dev libyaml-cpp-dev libarchive-dev \
    openssh-server openssh-client sudo locales iproute2 util-linux \
    libbenchmark-dev libfmt-dev nlohmann-json3-dev zlib1g-dev \
    xvfb xauth xdotool imagemagick clang-format git >/dev/null
