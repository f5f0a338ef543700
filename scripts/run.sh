#!/usr/bin/env bash
# Installs the dependencies, builds kestrum and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kestrum
exec ./build/kestrum "$@"
