#!/usr/bin/env bash
# Installs what is missing, builds, and starts kelvora with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" >&2
exec "${KELVORA_BUILD_DIR:-$root/build}/bin/kelvora" "$@"
