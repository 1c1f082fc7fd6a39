#!/usr/bin/env bash
# Builds the whole program and its test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in ./build-sanitize and runs every test, with the fuzz targets' seed replays; any sanitizer
# report fails the run (halt_on_error).
# Too slow for CI on two cores; run it before a release and after touching readers or teardown.
#   KELVORA_JOBS  compile and test jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVORA_SANITIZE_BUILD_DIR:-$root/build-sanitize}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# With KELVORA_FUZZ the fuzz targets are built on the g++ stand-in driver and replay their seeds
# as tests.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_BUILD_BENCH=OFF -DKELVORA_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --parallel "${KELVORA_JOBS:-$(nproc)}"

# Qt WebEngine's own Chromium code frees some objects through a base of another size, which
# ASan reports as a new/delete size mismatch on every page it renders; that check stays off.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=0:abort_on_error=1:new_delete_type_mismatch=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
cd "$build"
ctest -j"${KELVORA_JOBS:-$(nproc)}" --output-on-failure --timeout 1800 "$@"
