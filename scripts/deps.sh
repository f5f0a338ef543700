#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test kestrum.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    g++ cmake ninja-build pkg-config \
    qtbase5-dev libqt5charts5-dev qttools5-dev-tools \
    libssh2-1-dev doctest-dev libyaml-cpp-dev libarchive-dev \
    openssh-server openssh-client sudo locales \
    libbenchmark-dev libfmt-dev nlohmann-json3-dev zlib1g-dev >/dev/null
