#!/usr/bin/env bash
# Installs the Debian package on this machine, runs the installed programs against the simulated
# fleet in the private test network (a search with the command-line tool, the desktop program's
# start-up with a screenshot of its window), then removes the package and checks that none of its
# files stayed behind. Needs root.
#
#   scripts/package-test.sh DEB
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package-test.sh: $*" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
dpkg -L nodeweave >"$work/files"

# The installed programs only: the simulator and the fleet from the package, nothing from build/.
xvfb-run -a -s "-screen 0 1280x800x24" \
  scripts/testnet.sh --fleet /usr/share/nodeweave/demo-fleet.json --sim /usr/bin/nodeweave-sim -- \
  bash -c 'set -e
    /usr/bin/nodeweave search --wait 2 --json >"$1/search.json"
    NODEWEAVE_SCREENSHOT="$1/window.png" NODEWEAVE_SCREENSHOT_DELAY=2000 HOME="$1" /usr/bin/nodeweave-utility' \
  _ "$work" || fail "the installed programs did not run"
python3 - "$work/search.json" /usr/share/nodeweave/demo-fleet.json <<'PY' || fail "the installed search did not find the fleet"
import json, sys
found = {d["ip"] for d in json.load(open(sys.argv[1]))}
fleet = {d["ip"] for d in json.load(open(sys.argv[2]))["devices"]}
missing = fleet - found
if missing:
    sys.exit("not found: " + ", ".join(sorted(missing)))
print(f"package-test.sh: the installed nodeweave found all {len(fleet)} devices of the fleet")
PY
[ -s "$work/window.png" ] || fail "the installed desktop program wrote no screenshot"
/usr/bin/nodeweave --version | grep -q "^nodeweave " || fail "nodeweave --version"
/usr/bin/nodeweave-vcomd --version | grep -q "^nodeweave-vcomd " || fail "nodeweave-vcomd --version"

apt-get remove -y -qq nodeweave >/dev/null
left=0
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    echo "package-test.sh: left behind after removal: $path" >&2
    left=1
  fi
done <"$work/files"
[ $left -eq 0 ] || fail "files stayed behind"
echo "package-test.sh: installed, ran and removed cleanly"
