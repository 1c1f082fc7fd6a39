#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/fuzz_*.cpp) with ASan and UBSan and runs each in turn with
# a seed corpus: the checked-in seeds plus real files from this tree (and KiCad's demos and
# libraries when installed). libFuzzer with clang when clang is installed, else g++ with the
# replay-and-mutate driver (tests/fuzz/fuzzdriver.cpp). Not part of the test suite.
#   KELVORA_FUZZ_SECONDS  time per target (default 600)
#   KELVORA_FUZZ_TARGETS  space-separated target names (default: all)
#   KELVORA_JOBS          compile jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVORA_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${KELVORA_FUZZ_SECONDS:-600}

if command -v clang++ >/dev/null 2>&1; then
  export CC=clang CXX=clang++
fi
targets=${KELVORA_FUZZ_TARGETS:-$(cd "$root/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')}
# Only the targets are built. A folder configured before keeps its compiler: pointing
# KELVORA_FUZZ_BUILD_DIR at the sanitizer build (g++, ASan and UBSan) reuses its libraries.
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORA_FUZZ=ON -DKELVORA_BUILD_BENCH=OFF >/dev/null
else
  cmake -S "$root" -B "$build" -DKELVORA_FUZZ=ON >/dev/null
fi
# shellcheck disable=SC2086
cmake --build "$build" --parallel "${KELVORA_JOBS:-$(nproc)}" --target $targets >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

# Seeds per target: folder names under tests/fuzz/corpus, then extra files found here.
seeds() {
  local target=$1 out=$2
  mkdir -p "$out"
  local name=${target#fuzz_}
  [[ -d "$root/tests/fuzz/corpus/$name" ]] && cp -r "$root/tests/fuzz/corpus/$name/." "$out/"
  local inputs=$root/tests/cli/data/golden/inputs
  case $name in
    sexpr) cp "$root"/config/symbols/*.kicad_sym "$out/" 2>/dev/null || true ;;
    kicadsch) find /usr/share/kicad/demos -name '*.kicad_sch' -size -200k -exec cp {} "$out/" \; 2>/dev/null || true ;;
    netlistjson) cp "$inputs"/*.netlist.json "$out/" ;;
    bomcsv) cp "$inputs"/*.bom.csv "$out/" ;;
    partstore) cp "$root/config/class_to_symbol.json" "$out/" ;;
    archive | zip) cp "$inputs"/*.scprj "$out/" ;;
  esac
}

status=0
for target in $targets; do
  corpus=$build/corpus/$target
  seeds "$target" "$corpus"
  work=$build/runs/$target
  mkdir -p "$work"
  echo "== $target (${seconds}s, $(ls "$corpus" | wc -l) seeds)"
  if (cd "$work" && "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 "$corpus" \
        >"$work/log.txt" 2>&1); then
    tail -n 1 "$work/log.txt"
  else
    echo "FAILED: see $work/log.txt"
    tail -n 30 "$work/log.txt"
    status=1
  fi
done
exit $status
