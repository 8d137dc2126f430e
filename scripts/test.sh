#!/usr/bin/env bash
# Runs every test: unit tests, fuzz corpus replays and the integration tests in the private test
# network (debug build), then the unit tests and fuzz replays again under the address and
# undefined-behaviour sanitizers. Needs root for the network namespaces.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -ne 0 ]; then
  echo "test.sh: the integration tests make network namespaces and need root (sudo scripts/test.sh)" >&2
  exit 1
fi
scripts/deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs" --timeout 600

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target unit_tests gui_tests nodeweave-utility $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs" --timeout 600 -E '^integration\.'
