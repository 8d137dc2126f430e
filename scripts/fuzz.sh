#!/usr/bin/env bash
# Fuzzes every parser of outside bytes with libFuzzer: configures the "fuzz" preset (clang, the
# core instrumented for coverage and the address and undefined-behaviour sanitizers), builds
# every fuzz target and runs each for SECONDS (default 60) on its corpus folder
# fuzz/corpus/<target>. The inputs a run finds are merged into that folder with -merge=1, so only
# those that reach new edges of the code are kept and the folder stays small. A crash leaves its input in
# build/fuzz/artifacts/ and makes the script fail after the other targets have run.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$seconds" -gt 86400 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]   (1 to 86400 seconds per target, default 60)" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: libFuzzer needs clang++" >&2
  exit 1
fi

build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${NODEWEAVE_JOBS:-2}"

artifacts=$build/artifacts
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for source in fuzz/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  corpus=fuzz/corpus/$target
  found=$build/found/$target
  mkdir -p "$corpus"
  rm -rf "$found"
  mkdir -p "$found"
  echo "== $target: ${seconds} s"
  # libFuzzer writes what it finds into the first folder and reads the committed corpus from the
  # second. The outer time-out is a backstop should the fuzzer itself not stop.
  if ! timeout --kill-after=10 $((seconds + 120)) "$build/fuzz/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$found" "$corpus" 2>"$build/$target.log"; then
    echo "== $target FAILED (log: $build/$target.log, inputs: $artifacts/$target-*)"
    tail -n 30 "$build/$target.log" >&2
    failed+=("$target")
    continue
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$build/$target.log" || true
  before=$(find "$corpus" -type f | wc -l)
  # Edges only (no hit counts) decide what is new, which keeps the committed folders small.
  timeout --kill-after=10 600 "$build/fuzz/$target" -merge=1 -use_counters=0 "$corpus" "$found" \
    2>"$build/$target.merge.log" >/dev/null
  after=$(find "$corpus" -type f | wc -l)
  echo "== $target: $((after - before)) new corpus entries kept (of $(find "$found" -type f | wc -l) found)"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failures in: ${failed[*]}" >&2
  exit 1
fi
