#!/usr/bin/env bash
# Configures and builds into ./build (or $KELVORA_BUILD_DIR) with Ninja, ccache and every core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVORA_BUILD_DIR:-$root/build}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
fi
# KELVORA_JOBS caps the parallel compile jobs (several builds on one machine).
cmake --build "$build" --parallel "${KELVORA_JOBS:-$(nproc)}"
