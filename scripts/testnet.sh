#!/usr/bin/env bash
# The private test network: two network namespaces ("workstation" and "devices") joined by a veth
# pair, the simulated fleet's addresses on the devices side, nodeweave-sim serving them, and
# COMMAND run on the workstation side. Everything lives in the benchmarking range 198.18.0.0/15
# and inside the two namespaces; nothing is sent on the machine's real interfaces. Whatever COMMAND
# does, and on every way out of this script, everything it made is removed again.
#
#   scripts/testnet.sh [--fleet FILE] [--sim PATH] [--keep-going] -- COMMAND [ARGS...]
#
# Needs root. Exits with COMMAND's exit code (1 when the simulator ended early, 2 on a usage or
# setup problem, 128+N when stopped by signal N).
set -uo pipefail

readonly WS_ADDR=198.18.0.1
readonly DEV_ADDR=198.18.0.2
readonly PREFIX=15
readonly READY_WAIT_TENTHS=100     # 10 s for the simulator to open its sockets
readonly STOP_WAIT_TENTHS=50       # 5 s for a process to end after TERM
readonly SIM_MAX_SECONDS=${NODEWEAVE_TESTNET_MAX_SECONDS:-21600}

root=$(cd "$(dirname "$0")/.." && pwd)
fleet="$root/data/demo-fleet.json"
sim="${NODEWEAVE_SIM:-$root/build/debug/src/sim/nodeweave-sim}"
keep_going=0

usage() {
  cat <<EOF
usage: $0 [--fleet FILE] [--sim PATH] [--keep-going] -- COMMAND [ARGS...]

  --fleet FILE   fleet the simulator serves (default data/demo-fleet.json)
  --sim PATH     nodeweave-sim to run (default \$NODEWEAVE_SIM, else build/debug/src/sim/nodeweave-sim)
  --keep-going   go on when some fleet addresses cannot be added to the devices side

COMMAND runs in the workstation namespace (address $WS_ADDR/$PREFIX) with
NODEWEAVE_TESTNET=1, NODEWEAVE_SIM_CONTROL, NODEWEAVE_SIM_RECORD, NODEWEAVE_TESTNET_FLEET and
NODEWEAVE_TESTNET_DEVICES_NS (the devices namespace, for servers a test starts there) set.
EOF
}

fail() {
  echo "testnet.sh: $*" >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --fleet) [ $# -ge 2 ] || fail "--fleet needs a file"; fleet=$2; shift 2 ;;
    --sim) [ $# -ge 2 ] || fail "--sim needs a path"; sim=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    *) usage >&2; fail "unknown option: $1" ;;
  esac
done
[ $# -ge 1 ] || { usage >&2; fail "no COMMAND given after --"; }

[ "$(id -u)" -eq 0 ] || fail "must be run as root: it makes network namespaces (sudo $0 ...)"
command -v ip >/dev/null 2>&1 || fail "the 'ip' command (iproute2) is not installed"
[ -f "$fleet" ] && [ -r "$fleet" ] || fail "fleet file not readable: $fleet"
[ -x "$sim" ] || fail "simulator not found or not executable: $sim (build the nodeweave-sim target, or give --sim or NODEWEAVE_SIM)"
fleet=$(cd "$(dirname "$fleet")" && pwd)/$(basename "$fleet")
case "$sim" in /*) ;; *) sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim") ;; esac

# Names unique per run; interface names stay within the 15-character limit.
ws_ns=nw-ws-$$
dev_ns=nw-dev-$$
ws_if=nwws$$
dev_if=nwdv$$

work=""
made_ws=0
made_dev=0
sim_pid=""
cmd_pid=""

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

# TERM, a bounded wait, then KILL; by PID only.
stop_pid() {
  local pid=$1 i
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < STOP_WAIT_TENTHS; i++)); do
    alive "$pid" || break
    sleep 0.1
  done
  alive "$pid" && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Anything still running inside one of our namespaces was started from here (COMMAND's children).
stop_ns_pids() {
  local ns=$1 pid
  for pid in $(ip netns pids "$ns" 2>/dev/null | head -n 1000); do
    [ "$pid" != "$$" ] && stop_pid "$pid"
  done
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  stop_pid "$cmd_pid"
  stop_pid "$sim_pid"
  if [ "$made_ws" = 1 ]; then stop_ns_pids "$ws_ns"; ip netns del "$ws_ns" 2>/dev/null || echo "testnet.sh: could not delete namespace $ws_ns" >&2; fi
  # Deleting the devices namespace also removes the veth pair (both ends).
  if [ "$made_dev" = 1 ]; then stop_ns_pids "$dev_ns"; ip netns del "$dev_ns" 2>/dev/null || echo "testnet.sh: could not delete namespace $dev_ns" >&2; fi
  [ -n "$work" ] && rm -rf -- "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Namespaces and folders of earlier runs of this script that were killed outright (no trap runs on
# KILL): their run is gone and nothing lives in them any more.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^nw-(ws|dev)-[0-9]+$' | head -n 200); do
  pid=${ns##*-}
  if ! kill -0 "$pid" 2>/dev/null && [ -z "$(ip netns pids "$ns" 2>/dev/null)" ]; then
    ip netns del "$ns" 2>/dev/null && echo "testnet.sh: removed stale namespace $ns" >&2
  fi
done

for dir in "${TMPDIR:-/tmp}"/nw-testnet-*; do
  [ -d "$dir" ] || continue
  pid=${dir##*/nw-testnet-}
  pid=${pid%%.*}
  case "$pid" in '' | *[!0-9]*) continue ;; esac
  kill -0 "$pid" 2>/dev/null || rm -rf -- "$dir"
done

# The run's PID in the name lets a later run clear it away if this one is killed outright.
work=$(mktemp -d "${TMPDIR:-/tmp}/nw-testnet-$$.XXXXXX") || fail "cannot make a temporary directory"

# Every address of the fleet must lie in the benchmarking range and keep clear of the two
# namespace addresses.
"$sim" --list-addresses "$fleet" >"$work/addresses" || fail "the simulator cannot read the fleet $fleet"
count=0
while IFS= read -r addr; do
  [ -n "$addr" ] || continue
  IFS=. read -r a b _ _ <<<"$addr"
  { [ "$a" = 198 ] && { [ "$b" = 18 ] || [ "$b" = 19 ]; }; } || fail "fleet address $addr is outside 198.18.0.0/15"
  { [ "$addr" != "$WS_ADDR" ] && [ "$addr" != "$DEV_ADDR" ]; } || fail "fleet address $addr is taken by the test network itself"
  echo "address add $addr/32 dev $dev_if"
  count=$((count + 1))
done <"$work/addresses" >"$work/addresses.batch"

ip netns add "$ws_ns" || fail "cannot create namespace $ws_ns"
made_ws=1
ip netns add "$dev_ns" || fail "cannot create namespace $dev_ns"
made_dev=1

# Both ends are made inside the namespaces: the machine's own namespace never sees them.
ip -n "$ws_ns" link add "$ws_if" type veth peer name "$dev_if" netns "$dev_ns" || fail "cannot create the veth pair"
ip -n "$ws_ns" link set lo up || fail "cannot bring up lo in $ws_ns"
ip -n "$dev_ns" link set lo up || fail "cannot bring up lo in $dev_ns"
ip -n "$ws_ns" addr add "$WS_ADDR/$PREFIX" dev "$ws_if" || fail "cannot address $ws_if"
ip -n "$dev_ns" addr add "$DEV_ADDR/$PREFIX" dev "$dev_if" || fail "cannot address $dev_if"
force=()
[ "$keep_going" = 1 ] && force=(-force)
if [ "$count" -gt 0 ]; then
  ip -n "$dev_ns" "${force[@]}" -batch - <"$work/addresses.batch" ||
    { [ "$keep_going" = 1 ] && echo "testnet.sh: some fleet addresses were not added; going on" >&2; } ||
    fail "cannot add the fleet addresses (give --keep-going to go on without them)"
fi
ip -n "$ws_ns" link set "$ws_if" up || fail "cannot bring up $ws_if"
ip -n "$dev_ns" link set "$dev_if" up || fail "cannot bring up $dev_if"
# The namespaces hold nothing else, so the default route (and with it the limited broadcast
# 255.255.255.255) leads over the veth and nowhere else.
ip -n "$ws_ns" route add default dev "$ws_if" || fail "cannot add the default route in $ws_ns"
ip -n "$dev_ns" route add default dev "$dev_if" || fail "cannot add the default route in $dev_ns"

control="$work/control.sock"
record="$work/record.jsonl"
ready="$work/ready"
: >"$record"

# `ip netns exec` replaces itself with the simulator, so $! is the simulator's PID.
ip netns exec "$dev_ns" "$sim" --fleet "$fleet" --record "$record" --control "$control" \
  --ready "$ready" --iface "$dev_if" --die-with-parent --max-seconds "$SIM_MAX_SECONDS" </dev/null &
sim_pid=$!

for ((i = 0; i < READY_WAIT_TENTHS; i++)); do
  [ -e "$ready" ] && break
  alive "$sim_pid" || break
  sleep 0.1
done
if [ ! -e "$ready" ]; then
  if alive "$sim_pid"; then
    fail "the simulator did not get ready within $((READY_WAIT_TENTHS / 10)) s"
  fi
  wait "$sim_pid"
  fail "the simulator ended before it was ready (exit code $?)"
fi

# stdin is handed on explicitly: a background job would otherwise read from /dev/null. Running
# COMMAND in the background lets a signal reach the trap at once instead of after COMMAND ends.
ip netns exec "$ws_ns" env NODEWEAVE_TESTNET=1 NODEWEAVE_SIM_CONTROL="$control" \
  NODEWEAVE_SIM_RECORD="$record" NODEWEAVE_TESTNET_FLEET="$fleet" NODEWEAVE_TESTNET_DEVICES_NS="$dev_ns" "$@" <&0 &
cmd_pid=$!
wait "$cmd_pid"
rc=$?
cmd_pid=""

if ! alive "$sim_pid"; then
  wait "$sim_pid"
  sim_rc=$?
  sim_pid=""
  echo "testnet.sh: the simulator ended while COMMAND ran (exit code $sim_rc)" >&2
  [ "$rc" -eq 0 ] && rc=1
fi
exit "$rc"
