#!/usr/bin/env bash
# Runs every test: unit tests, fuzz corpus replays and the integration tests in the private test
# network (debug build), the Debian package (lintian, install, run, remove), then the unit tests
# and fuzz replays again under the address and undefined-behaviour sanitizers. Needs root for the
# network namespaces and the package.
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

# The Debian package from the debug build: lintian without errors, then installed, run against the
# fleet and removed again.
deb=$(scripts/package.sh debug | tail -n 1)
scripts/package-test.sh "$deb"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target unit_tests cli_tests gui_tests nodeweave-utility $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs" --timeout 600 -E '^integration\.'
