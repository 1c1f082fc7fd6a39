#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the test suite) needs.
# Idempotent: prints nothing and touches nothing when every package is already there.
set -euo pipefail

pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6network6 qt6-webengine-dev libqt6opengl6-dev qtkeychain-qt6-dev
  libgl-dev libvulkan-dev
  libopencv-dev zlib1g-dev libxxhash-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-qpa-plugins fonts-dejavu-core
)
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=(kicad-symbols kicad-footprints kicad-demos xvfb xauth unzip python3 python3-olefile clang clang-format)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
