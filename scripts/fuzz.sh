#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/fuzz_*.cpp) with ASan and UBSan and runs each with a seed
# corpus: the checked-in seeds plus real files from this tree and from KiCad's demos, symbol and
# footprint libraries when installed. libFuzzer with clang when clang is installed, else g++ with
# the replay-and-mutate driver (tests/fuzz/fuzzdriver.cpp). Not part of the test suite.
#   KELVORA_FUZZ_SECONDS   time per target (default 600)
#   KELVORA_FUZZ_TARGETS   space-separated target names (default: all)
#   KELVORA_FUZZ_PARALLEL  targets fuzzed at once (default 1)
#   KELVORA_JOBS           compile jobs (default: every core)
# Each target works in build-fuzz/runs/<target>: log.txt, corpus/ (what the fuzzer found; kept
# from run to run), seeds/ (rebuilt every run) and any crash-*, timeout-* or oom-* input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVORA_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${KELVORA_FUZZ_SECONDS:-600}
parallel=${KELVORA_FUZZ_PARALLEL:-1}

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

# Copies the files `find` lists (read from stdin, one a line) into folder $1. Real files larger
# than the cap make every run slow and add little the fuzzer cannot grow from smaller ones.
copy_into() {
  local out=$1 file
  while IFS= read -r file; do
    cp "$file" "$out/$(basename "$(dirname "$file")")_$(basename "$file")"
  done
}
real_files() { # folder, size cap (find's -size), name patterns...
  local folder=$1 cap=$2
  shift 2
  [[ -d "$folder" ]] || return 0
  local names=() pattern
  for pattern in "$@"; do names+=(-o -name "$pattern"); done
  find "$folder" -type f -size "-$cap" \( "${names[@]:1}" \) | sort
}

# Seeds of one target: its checked-in folder under tests/fuzz/corpus, then real files.
seeds() {
  local name=${1#fuzz_} out=$2
  rm -rf "$out"
  mkdir -p "$out"
  [[ -d "$root/tests/fuzz/corpus/$name" ]] && cp -r "$root/tests/fuzz/corpus/$name/." "$out/"
  local kicad=/usr/share/kicad inputs=$root/tests/cli/data/golden/inputs
  case $name in
    sexpr)
      real_files "$root/config/symbols" 64k '*.kicad_sym' | copy_into "$out"
      real_files "$kicad/symbols" 16k '*.kicad_sym' | copy_into "$out"
      real_files "$kicad/demos" 16k '*.kicad_sym' | copy_into "$out" ;;
    kicadsch) real_files "$kicad/demos" 48k '*.kicad_sch' | copy_into "$out" ;;
    # One footprint in fifty of the library's small ones, and the demos' own.
    footprint)
      real_files "$kicad/footprints" 8k '*.kicad_mod' | awk 'NR % 50 == 1' | copy_into "$out"
      real_files "$kicad/demos" 8k '*.kicad_mod' | copy_into "$out" ;;
    netlistjson) real_files "$root/tests" 64k '*.netlist.json' | copy_into "$out" ;;
    bomcsv) real_files "$root/tests" 64k '*.csv' | copy_into "$out" ;;
    partstore) real_files "$root/config" 64k '*.json' | copy_into "$out" ;;
    archive) real_files "$inputs" 64k '*.scprj' | copy_into "$out" ;;
    zip) real_files "$inputs" 64k '*.scprj' | copy_into "$out"
      real_files "$root/tests/fuzz/corpus/epw" 64k '*.zip' | copy_into "$out" ;;
    ltspice) real_files "$root/tests" 64k '*.asc' | copy_into "$out" ;;
    spice) real_files "$root/tests" 64k '*.net' '*.NET' '*.cir' '*.sp' | copy_into "$out" ;;
    phase3image)
      real_files "$root/resources" 64k '*.png' '*.jpg' '*.bmp' | copy_into "$out"
      real_files "$kicad/demos" 64k '*.png' '*.jpg' '*.bmp' | copy_into "$out" ;;
  esac
}

# Fuzzes one target; its outcome ("ok" or what stopped it) goes to result.txt beside the log.
fuzz_one() {
  local target=$1 work=$build/runs/$1
  mkdir -p "$work/corpus"
  rm -f "$work/result.txt"
  seeds "$target" "$work/seeds"
  local start=$SECONDS outcome=ok dict=()
  # A target's dictionary (tests/fuzz/dict/<name>.dict) holds its format's tokens and the shapes
  # of inputs that once took too much time or memory; the stand-in driver puts its words in too.
  [[ -f "$root/tests/fuzz/dict/${target#fuzz_}.dict" ]] && dict=(-dict="$root/tests/fuzz/dict/${target#fuzz_}.dict")
  # The first folder receives what the fuzzer finds; the seeds stay as they were copied.
  if ! (cd "$work" && "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 \
          -print_final_stats=1 -artifact_prefix="$work/" "${dict[@]}" "$work/corpus" "$work/seeds" >"$work/log.txt" 2>&1); then
    outcome=$(grep -a -m1 -o -E 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer): [a-z-]+|runtime error: .*|^fuzz[a-z_]*: .*' \
      "$work/log.txt" || echo "failed")
  fi
  echo "$((SECONDS - start)) $outcome" >"$work/result.txt"
}

# Runs executed: libFuzzer's final statistics, or the driver's closing line.
runs_of() {
  grep -a -o -E 'stat::number_of_executed_units: [0-9]+|^Done [0-9]+ runs' "$1" | tail -n 1 | grep -o -E '[0-9]+' || echo "?"
}

for target in $targets; do
  echo "== $target: ${seconds}s"
  fuzz_one "$target" &
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
done
wait

status=0
printf '%-20s %6s %10s %6s  %s\n' target seeds runs secs result
for target in $targets; do
  work=$build/runs/$target
  secs="?" outcome="no result (see $work)"
  [[ -f "$work/result.txt" ]] && read -r secs outcome <"$work/result.txt"
  printf '%-20s %6s %10s %6s  %s\n' "$target" "$(ls "$work/seeds" | wc -l)" "$(runs_of "$work/log.txt")" "$secs" "$outcome"
  [[ "$outcome" == ok ]] || status=1
done
exit $status
