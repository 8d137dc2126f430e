#!/usr/bin/env bash
# Runs the virtual COM benchmark: nodeweave-vcomd against socat, both roles, on loopback inside a
# private network namespace of its own (nothing reaches a real interface). Prints one JSON line
# per path and run, then the medians and the ratios against socat. Needs root.
#   scripts/bench-vcom.sh [RUNS]          (default 5)
# NODEWEAVE_BENCH_BUILD=DIR uses an existing build directory instead of the release preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${NODEWEAVE_BENCH_BUILD:-}
if [ -z "$build" ]; then
  scripts/deps.sh
  cmake --preset release >/dev/null
  build=build/release
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target vcom_bench nodeweave-vcomd
build=$(cd "$build" && pwd)
exec unshare --net sh -c 'ip link set lo up && exec "$@"' vcom-bench \
  "$build/bench/vcom_bench" --vcomd "$build/src/vcomd/nodeweave-vcomd" --runs "${1:-5}"
