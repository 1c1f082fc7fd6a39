#!/usr/bin/env bash
# Installs what is missing (test data included), builds, and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVORA_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh" --test
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "${KELVORA_JOBS:-$(nproc)}" --timeout 900
