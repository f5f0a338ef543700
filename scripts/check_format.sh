#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the project's .clang-format.
# `scripts/check_format.sh --fix` rewrites the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (scripts/deps.sh installs it)" >&2
    exit 1
fi
mode=(--dry-run -Werror)
if [ "${1:-}" = "--fix" ]; then mode=(-i); fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -n 50 -P "$(nproc)" clang-format --style=file "${mode[@]}"
