#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it with lintian (no errors allowed).
#
#   scripts/package.sh            a release build of the programs only, in build/package
#   scripts/package.sh PRESET     from the build of that preset (the tests package the debug one)
#
# Prints the path of the .deb on its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

if [ $# -gt 0 ]; then
  build="build/$1"
  cmake --preset "$1" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
else
  build=build/package
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODEWEAVE_TESTS=OFF -DNODEWEAVE_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
# Only what the package holds; `cpack` then installs without building the rest.
cmake --build "$build" -j "$jobs" --target nodeweave nodeweave-utility nodeweave-sim nodeweave-vcomd nodeweave_translations \
  nodeweave_package_files
rm -f "$build"/nodeweave_*.deb
(cd "$build" && CMAKE_SKIP_INSTALL_ALL_DEPENDENCY=1 cpack -G DEB -D CPACK_CMAKE_GENERATOR=Ninja >/dev/null)
deb=$(ls "$build"/nodeweave_*.deb)
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >&2
echo "$root/$deb"
