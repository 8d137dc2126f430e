#!/usr/bin/env python3
"""Sends one search request and counts the device replies that come back.

Runs only inside the private test network (scripts/testnet.sh sets NODEWEAVE_TESTNET): the search
goes to the limited broadcast address, which on a real machine would leave the host.

    probe_search.py [--dst ADDR] [--wait SECONDS] [--expect N] [--list]

Exit code 0 when --expect is not given or exactly N distinct replies arrived, else 1.
"""
import argparse
import os
import socket
import struct
import sys
import time

PORT = 55954
MAGIC = struct.pack("<I", 55954)
OP_DEVICE_REPLY, OP_SEARCH = 1, 2
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)


def search_request(requester):
    packet = bytearray(300)
    packet[0:4] = bytes([OP_SEARCH, 1, 6, 0])
    packet[4:8] = MAGIC
    packet[20:24] = socket.inet_aton(requester)
    return bytes(packet)


def describe(reply):
    ip = socket.inet_ntoa(reply[12:16])
    mac = ":".join("%02X" % b for b in reply[28:34])
    model = reply[44:60].split(b"\0", 1)[0].decode("latin-1")
    return "%-15s %s %s" % (ip, mac, model)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dst", default="255.255.255.255")
    parser.add_argument("--src", default="198.18.0.1", help="requester address written into the request")
    parser.add_argument("--wait", type=float, default=2.0, help="seconds to collect replies (at most 30)")
    parser.add_argument("--expect", type=int)
    parser.add_argument("--list", action="store_true", help="print one line per reply")
    args = parser.parse_args()

    if os.environ.get("NODEWEAVE_TESTNET") != "1":
        print("probe_search.py: runs only inside scripts/testnet.sh", file=sys.stderr)
        return 2

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # A burst of 512 replies must fit while this loop is not reading.
    try:
        sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
    except OSError:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    sock.bind(("0.0.0.0", PORT))
    sock.sendto(search_request(args.src), (args.dst, PORT))

    replies, ignored, seen = [], 0, set()
    deadline = time.monotonic() + min(max(args.wait, 0.1), 30.0)
    for _ in range(100000):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        sock.settimeout(left)
        try:
            data, _ = sock.recvfrom(2048)
        except socket.timeout:
            break
        if len(data) < 300 or data[4:8] != MAGIC or data[0] != OP_DEVICE_REPLY:
            ignored += 1
            continue
        replies.append(data)
        seen.add(bytes(data[12:16]) + bytes(data[28:34]) + bytes(data[44:60]))
        if args.expect is not None and len(replies) > args.expect:
            break
    sock.close()

    if args.list:
        for reply in replies:
            print(describe(reply))
    print("replies %d distinct %d ignored %d" % (len(replies), len(seen), ignored))
    if args.expect is None:
        return 0
    return 0 if len(replies) == args.expect and len(seen) == args.expect else 1


if __name__ == "__main__":
    sys.exit(main())
