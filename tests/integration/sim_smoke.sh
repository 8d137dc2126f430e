#!/usr/bin/env bash
# Round trips against nodeweave-sim in the private test network: reply bytes, which devices a
# destination reaches, the addressed requests with their credential rules, reboot silence, the
# control socket and the request record.
#
#   sudo tests/integration/sim_smoke.sh [PATH-TO-nodeweave-sim]
#
# Outside the test network it writes its own small fleet and re-runs itself through
# scripts/testnet.sh; inside, it runs the checks (python3) from the workstation namespace.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${NODEWEAVE_TESTNET:-}" != 1 ]; then
  sim=${1:-${NODEWEAVE_SIM:-$root/build/debug/src/sim/nodeweave-sim}}
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  cat >"$work/fleet.json" <<'EOF'
{
  "reboot_seconds": 1,
  "devices": [
    {"model": "NS-2104", "ip": "198.18.1.10", "mac": "02:00:00:00:00:0A", "netmask": "255.254.0.0",
     "gateway": "198.18.0.1", "host_name": "alpha", "kernel": "3.1", "ap_info": "TerminalSrv V2.14",
     "port_status": "SACB", "serial_ports": 4, "protocol_level": 1, "flag89": 7},
    {"model": "Lu5620-X", "ip": "198.18.1.11", "mac": "02:00:00:00:00:0B", "password": "fifteen-chars!!",
     "ap_info": "Lu Firmware 2.3.1", "serial_ports": 2, "protocol_level": 4},
    {"model": "NS-1101", "ip": "198.18.1.20", "mac": "02:00:00:00:00:0C"},
    {"model": "NS-1101", "ip": "198.18.1.20", "mac": "02:00:00:00:00:0D"},
    {"model": "Brannoc", "ip": "198.18.1.30", "mac": "02:00:00:00:00:0E", "ip_count": 3,
     "extra_ips": ["198.18.2.30", "198.18.3.30"]},
    {"model": "NS-1101", "ip": "198.18.1.40", "mac": "02:00:00:00:00:0F", "password": "pw"},
    {"model": "NS-1101", "ip": "198.18.1.50", "mac": "02:00:00:00:00:10", "faults": {"silent": true}},
    {"model": "ZEMA-4000", "ip": "198.18.1.60", "mac": "02:00:00:00:00:11", "alt_ip": "198.18.5.60",
     "ap_info": "ModbusGW V1.2", "dhcp": true, "serial_ports": 0}
  ]
}
EOF
  "$root/scripts/testnet.sh" --fleet "$work/fleet.json" --sim "$sim" -- "$0"
  exit $?
fi

exec python3 - <<'EOF'
import json, os, socket, struct, sys, time

PORT = 55954
MAGIC = struct.pack("<I", 55954)
RECORD = os.environ["NODEWEAVE_SIM_RECORD"]
CONTROL = os.environ["NODEWEAVE_SIM_CONTROL"]
failures = []
sent = 0

def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)

def mac_bytes(text):
    return bytes(int(p, 16) for p in text.split(":"))

def request(op, target_mac="00:00:00:00:00:00", credentials=b"", size=300):
    p = bytearray(300)
    p[0:4] = bytes([op, 1, 6, 0])
    p[4:8] = MAGIC
    p[20:24] = socket.inet_aton("198.18.0.1")
    p[28:34] = mac_bytes(target_mac)
    if credentials:
        p[70] = 2
        p[71:71 + len(credentials)] = credentials
    return bytes(p[:size]) if size <= 300 else bytes(p) + bytes(size - 300)

def network_set(mac, credentials, ip, host, ip_count=None, extras=()):
    p = bytearray(request(0, mac, credentials))
    p[16:20] = socket.inet_aton(ip)
    p[24:28] = socket.inet_aton("198.18.0.1")
    p[236:240] = socket.inet_aton("255.254.0.0")
    p[90:106] = host.encode().ljust(16, b"\0")
    if ip_count is not None:
        p[244:248] = struct.pack("<I", ip_count)
        for i, e in enumerate(extras):
            p[248 + 4 * i:252 + 4 * i] = socket.inet_aton(e)
    p[254:256] = b"\xff\xff"
    return bytes(p)

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.bind(("0.0.0.0", PORT))

def send(data, dst="255.255.255.255", wait=0.4):
    """Sends one datagram; returns the device replies as (source address, bytes)."""
    global sent
    sock.sendto(data, (dst, PORT))
    sent += 1
    replies = []
    end = time.monotonic() + wait
    for _ in range(10000):
        left = end - time.monotonic()
        if left <= 0:
            break
        sock.settimeout(left)
        try:
            data_in, (src, _) = sock.recvfrom(2048)
        except socket.timeout:
            break
        if len(data_in) >= 300 and data_in[0] == 1 and data_in[4:8] == MAGIC:
            replies.append((src, data_in))
    return replies

def macs(replies):
    return sorted(":".join("%02X" % b for b in r[28:34]) for _, r in replies)

def control(line):
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.settimeout(3)
    c.connect(CONTROL)
    c.sendall((line + "\n").encode())
    answer = b""
    for _ in range(100):
        chunk = c.recv(1024)
        if not chunk:
            break
        answer += chunk
        if b"\n" in answer:
            break
    c.close()
    return answer.split(b"\n", 1)[0].decode()

search = request(2)
A, B, C, D, E, F, G, H = ("02:00:00:00:00:%02X" % n for n in range(0x0A, 0x12))

# Broadcast: every device but the silent one, each from its own address.
replies = send(search)
check(macs(replies) == sorted([A, B, C, D, E, F, H]), "broadcast reaches every answering device: %s" % macs(replies))
for src, r in replies:
    check(src == socket.inet_ntoa(r[12:16]), "reply from %s carries its sender's address" % src)

# The bytes of one reply, field by field.
alpha = [r for _, r in replies if r[28:34] == mac_bytes(A)]
if alpha:
    r = alpha[0]
    expected = [
        ((0, 8), bytes([1, 1, 6, 0]) + MAGIC),
        ((12, 16), socket.inet_aton("198.18.1.10")),
        ((24, 28), socket.inet_aton("198.18.0.1")),
        ((44, 60), b"NS-2104".ljust(16, b"\0")),
        ((88, 90), bytes([1, 7])),
        ((90, 106), b"alpha".ljust(16, b"\0")),
        ((106, 110), bytes([0, 4, 1, 3])),  # dhcp, ports, kernel minor, kernel major
        ((110, 128), b"TerminalSrv V2.14\0"),
        ((132, 148), b"SACB".ljust(16, b"\0")),
        ((236, 240), socket.inet_aton("255.254.0.0")),
        ((244, 252), bytes(8)),
    ]
    for (lo, hi), want in expected:
        check(r[lo:hi] == want, "reply bytes %d..%d: %r != %r" % (lo, hi - 1, r[lo:hi], want))
    check(len(r) == 300, "reply length 300")
brannoc = [r for _, r in replies if r[28:34] == mac_bytes(E)]
check(bool(brannoc) and brannoc[0][244:256] == struct.pack("<I", 3) + socket.inet_aton("198.18.2.30") + socket.inet_aton("198.18.3.30"),
      "two-address model sends its count and further addresses")
zema = [r for _, r in replies if r[28:34] == mac_bytes(H)]
check(bool(zema) and zema[0][8:12] == socket.inet_aton("198.18.5.60") and zema[0][106:108] == bytes([1, 0]),
      "alternative address, DHCP flag and zero ports in the reply")

# Which devices a destination reaches.
for dst, want in [
    ("198.18.1.10", [A]),
    ("198.18.1.20", [C, D]),          # two devices share the address: both answer
    ("198.18.3.30", [E]),             # a further address of the two-address model
    ("198.18.5.60", [H]),             # an alternative address
    ("198.18.1.50", []),              # the silent device
    ("198.18.0.2", []),               # an address of the host, but of no device
    ("198.19.255.255", sorted([A, B, C, D, E, F, H])),  # the subnet broadcast
]:
    got = macs(send(search, dst, 0.3))
    check(got == sorted(want), "search to %s: %s != %s" % (dst, got, sorted(want)))

# Malformed datagrams are ignored.
check(send(request(2, size=299), wait=0.3) == [], "a 299-byte search is ignored")
bad = bytearray(search)
bad[4:8] = struct.pack(">I", 55954)
check(send(bytes(bad), wait=0.3) == [], "a search with big-endian magic is ignored")
check(len(send(request(2, size=400), dst="198.18.1.10", wait=0.3)) == 1, "bytes beyond 300 do not matter")

# Locate: counted per device, no credentials, no reply.
check(send(request(7, A), wait=0.1) == [], "locate gets no reply")
send(request(7, A), wait=0.1)
check(control("count locate " + A) == "2", "two locates counted")
check(control("count locate " + B) == "0", "locate counted only at its target")

# Network set. The password is 15 characters: with "admin " it reaches byte 91, and the host name
# covers bytes 90 on, so only the part before 90 can be checked.
send(network_set(B, b"admin fifteen-chars??", "198.18.1.111", "renamed-b"), wait=0.1)
check(control("count network " + B) == "1", "credentials differing only from byte 90 are accepted")
got = send(search, "198.18.1.111", 0.5)
check(macs(got) == [B], "the device answers at its new address")
if got:
    r = got[0][1]
    check(r[12:16] == socket.inet_aton("198.18.1.111") and r[90:106] == b"renamed-b".ljust(16, b"\0"),
          "the reply carries the new address and host name")
send(network_set(B, b"admin fifteen-chXrs!!", "198.18.1.112", "wrong"), wait=0.1)
check(control("count network " + B) == "1", "credentials differing before byte 90 are refused")
check(send(search, "198.18.1.112", 0.3) == [], "a refused change leaves the address alone")
sent -= 1  # nobody has that address: ARP finds no one, so the search never leaves the workstation
check(send(network_set(A, b"admin", "198.18.1.113", "x"), wait=0.1) == [] and control("count network " + A) == "0",
      "the user name alone (no space, no empty password) is refused")

send(network_set(E, b"admin ", "198.18.1.130", "twin", 2, ["198.18.2.131"]), wait=0.1)
got = send(search, "198.18.2.131", 0.5)
check(macs(got) == [E] and got[0][1][244:252] == struct.pack("<I", 2) + socket.inet_aton("198.18.2.131"),
      "the two-address model takes its new count and further address")

# Reboot: wrong credentials change nothing; right ones silence the device for reboot_seconds (1).
send(request(5, F, b"admin wrong"), wait=0.1)
check(len(send(search, "198.18.1.40", 0.3)) == 1, "a refused reboot leaves the device answering")
send(request(5, F, b"admin pw"), wait=0.05)
check(send(search, "198.18.1.40", 0.3) == [], "a rebooting device is silent")
check(json.loads(control("show " + F))["rebooting"] is True, "control shows the restart")
time.sleep(0.8)
check(len(send(search, "198.18.1.40", 0.3)) == 1, "the device answers again after its restart")
check(control("count reboot " + F) == "1", "one reboot counted")

# Erase compares the whole credential text.
send(request(8, F, b"admin pwx"), wait=0.05)
check(control("count erase " + F) == "0", "erase with a longer password is refused")
send(request(8, F, b"admin pw"), wait=0.05)
check(control("count erase " + F) == "1", "erase with the right credentials is taken")

# Control socket.
check(control("ping") == "ok", "ping")
check(control("silent %s on" % A) == "ok", "silent on")
check(A not in macs(send(search, wait=0.3)), "a silenced device does not answer")
check(control("silent %s off" % A) == "ok", "silent off")
check(A in macs(send(search, wait=0.3)), "it answers again")
for line in ["bogus", "silent 02:00:00:00:00:0A maybe", "count locate 02:99:99:99:99:99", "count locate zz", ""]:
    check(control(line).startswith("error"), "control %r answers an error" % line)

# The record: one line per datagram received, in order, each a JSON object.
time.sleep(0.3)
with open(RECORD) as f:
    lines = [json.loads(l) for l in f]
check(len(lines) == sent, "record has %d lines for %d datagrams" % (len(lines), sent))
keys = {"op", "src", "dst", "target_mac", "device", "accepted", "credentials", "hex"}
check(all(keys <= set(l) for l in lines), "every record line has the documented keys")
first = lines[0] if lines else {}
check(first.get("op") == 2 and first.get("dst") == "255.255.255.255" and first.get("src") == "198.18.0.1"
      and first.get("hex") == search.hex() and first.get("device") is None and first.get("accepted") is True,
      "record of the first broadcast search: %s" % {k: first.get(k) for k in keys - {"hex"}})
netset = [l for l in lines if l["op"] == 0 and l["target_mac"] == B]
check(len(netset) == 2 and netset[0]["credentials"] == "admin fifteen-chars" and netset[0]["accepted"]
      and not netset[1]["accepted"] and netset[0]["device"] == "198.18.1.11",
      "network-set records: credentials cut before byte 90, acceptance")
short = [l for l in lines if len(l["hex"]) == 598]
check(len(short) == 1 and short[0]["accepted"] is False, "the short datagram is recorded, not accepted")

print("sim_smoke: %d datagrams, %d failures" % (sent, len(failures)))
sys.exit(1 if failures else 0)
EOF
