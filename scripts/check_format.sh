#!/usr/bin/env bash
# Fails when a C++ source of ours differs from the project's .clang-format.
# `scripts/check_format.sh --fix` rewrites the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (scripts/deps.sh installs it)" >&2
    exit 1
fi
mode=(--dry-run -Werror)
if [ "${1:-}" = "--fix" ]; then mode=(-i); fi
# The tracked sources; outside a git checkout, the sources of our folders.
list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h'
    else
        find libs src sshclient ui tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}
list_sources | xargs -0 -r -n 50 -P "$(nproc)" clang-format --style=file "${mode[@]}"
echo "every C++ source follows .clang-format"
