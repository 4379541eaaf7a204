#!/usr/bin/env bash
# Builds the Linux program and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
cmake --preset linux >/dev/null
cmake --build build/linux -j"$(nproc)" --target quillglass
exec build/linux/quillglass
