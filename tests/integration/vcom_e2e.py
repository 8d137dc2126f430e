#!/usr/bin/python3
"""The virtual COM ports end to end, inside the private test network (scripts/testnet.sh) with the
fleet tests/integration/vcom-fleet.json: nodeweave-vcomd runs as an unprivileged user (an
exclusive port only keeps out openers without CAP_SYS_ADMIN), the command line maps device ports
and applies the link settings to the simulated devices, and a serial program (pyserial) exchanges
bytes with the devices' echoing serial lines through the TCP server link and the TCP client link.
The ports keep their names across closing and reopening, a dropped TCP link, a device restart and
a daemon restart; a second opener gets EBUSY; device bytes sent while no program has the port open
are dropped; bad control requests change nothing; the list check repairs a port that differs.

    vcom_e2e.py --vcomd PATH --cli PATH

Every wait is bounded; processes are ended by their PID."""
import errno, json, os, random, shutil, signal, socket, subprocess, sys, tempfile, time

import serial  # python3-serial

NOBODY = 65534
NS, LU, ODD = "198.18.9.10", "198.18.9.11", "198.18.9.12"
NS_MAC, LU_MAC = "02:4E:57:09:00:10", "02:4E:57:09:00:11"
PASSWORD = "vcom-pw"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_until(predicate, seconds, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def unix_lines(path, lines, timeout=5.0):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.connect(path)
    f = s.makefile("rw", newline="\n")
    replies = []
    for line in lines:
        f.write(line + "\n")
        f.flush()
        replies.append(f.readline().rstrip("\n"))
    s.close()
    return replies


def sim(command):
    return unix_lines(os.environ["NODEWEAVE_SIM_CONTROL"], [command])[0]


def sim_json(command):
    reply = sim(command)
    try:
        return json.loads(reply)
    except ValueError:
        raise AssertionError("simulator said: " + reply)


class Env:
    def __init__(self, vcomd, cli):
        self.vcomd, self.cli_path = vcomd, cli
        self.tmp = tempfile.mkdtemp(prefix="nw-vcom-")
        os.chmod(self.tmp, 0o755)
        self.dir = os.path.join(self.tmp, "vcomd")
        os.mkdir(self.dir, 0o700)
        os.chown(self.dir, NOBODY, NOBODY)
        self.socket = os.path.join(self.dir, "control.sock")
        self.list = os.path.join(self.tmp, "Devices.ini")
        self.daemon = None
        self.log = open(os.path.join(self.tmp, "vcomd.log"), "ab")

    def start_daemon(self):
        self.daemon = subprocess.Popen(
            ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
             self.vcomd, "--dir", self.dir, "--max-seconds", "280", "--verbose"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        up = wait_until(lambda: os.path.exists(self.socket) and self.ctl("PING")[0].startswith("OK"), 10)
        if not up:
            raise AssertionError("nodeweave-vcomd did not come up")

    def stop_daemon(self):
        if self.daemon is None:
            return
        self.daemon.send_signal(signal.SIGTERM)
        try:
            self.daemon.wait(10)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
            self.daemon.wait(5)
        self.daemon = None

    def ctl(self, *lines):
        try:
            return unix_lines(self.socket, list(lines))
        except OSError as e:
            return ["(no answer: %s)" % e]

    def cli(self, *args, password=False):
        env = dict(os.environ, NODEWEAVE_VCOMD_SOCKET=self.socket)
        env.pop("NODEWEAVE_PASSWORD", None)
        if password:
            env["NODEWEAVE_PASSWORD"] = PASSWORD
        r = subprocess.run([self.cli_path, *args], capture_output=True, text=True, timeout=120, env=env)
        return r.returncode, r.stdout, r.stderr

    def vcom(self, *args, password=False):
        return self.cli("vcom", *args, "--list", self.list, password=password)

    def status(self):
        code, out, err = self.vcom("status", "--json")
        if code != 0:
            raise AssertionError("vcom status: " + err)
        return {item["name"]: item for item in json.loads(out)}

    def close(self):
        self.stop_daemon()
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def open_port(path):
    return serial.Serial(path, 115200, timeout=0.5)


def exchange(port, payload, seconds=5.0):
    """Writes `payload` and reads it back from the echoing serial line."""
    port.reset_input_buffer()
    port.write(payload)
    got = bytearray()
    end = time.monotonic() + seconds
    while len(got) < len(payload) and time.monotonic() < end:
        got += port.read(len(payload) - len(got))
    return bytes(got) == payload


def exchange_eventually(port, seconds):
    """After a link loss: bytes written while the link is down are dropped, so probe until one
    round trip comes back whole."""
    end = time.monotonic() + seconds
    n = 0
    while time.monotonic() < end:
        n += 1
        if exchange(port, b"probe-%d\n" % n, 1.0):
            return True
        time.sleep(0.2)
    return False


def open_as_nobody(path):
    """The errno of an open by an unprivileged user (0 when it opened)."""
    code = ("import os,sys\n"
            "try:\n os.close(os.open(%r, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))\nexcept OSError as e:\n"
            " sys.exit(e.errno)\n" % path)
    r = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                        "/usr/bin/python3", "-c", code], timeout=20)
    return r.returncode


def apps(env, name, count):
    return wait_until(lambda: env.status()[name]["apps"] == str(count), 5)


def main(argv):
    args = dict(zip(argv[1::2], argv[2::2]))
    env = Env(args["--vcomd"], args["--cli"])
    try:
        run(env)
    finally:
        env.close()
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


def run(env):
    env.start_daemon()

    # Mapping: two ports of a Normal device (server and client mode) and a Lu device's port.
    code, out, err = env.vcom("map", "--device", NS, "--port", "1", "--restore")
    check(code == 0 and out.startswith("COM1 (") and "TCP port = 4660, Server Mode" in out, "map server mode: " + out + err)
    code, out, err = env.vcom("map", "--device", NS, "--port", "2", "--client", "--listen-port", "4700")
    check(code == 0 and out.startswith("COM2 (") and "TCP port = 4700, Client Mode" in out, "map client mode: " + out + err)
    code, out, err = env.vcom("map", "--device", LU, "--port", "1", "--restore", "--com", "7")
    check(code == 0 and out.startswith("COM7 ("), "map with a chosen COM number: " + out + err)
    code, out, err = env.vcom("list", "--json")
    rows = json.loads(out) if code == 0 else []
    check([(r["ip"], r["port"], r["mapping"], r["remark"]) for r in rows] ==
          [(NS, 1, "COM1", "TCP port = 4660, Server Mode"), (NS, 2, "COM2", "TCP port = 4700, Client Mode"),
           (LU, 1, "COM7", "TCP port = 4660, Server Mode")], "the list holds the three rows: %s" % rows)

    # Apply: link mode, TCP port and the virtual COM flag go into the devices.
    code, out, err = env.vcom("apply", password=True)
    check(code == 0, "apply: " + out + err)
    p1, p2, lu = sim_json("port %s 1" % NS_MAC), sim_json("port %s 2" % NS_MAC), sim_json("port %s 1" % LU_MAC)
    check(p1["link_mode"] == 1 and p1["virtual_com"] == 1 and p1["link_data"]["1"].startswith("3412"),
          "port 1 is a TCP server on 4660 with virtual COM: %s" % p1)
    check(p2["link_mode"] == 2 and p2["virtual_com"] == 1 and p2["link_data"]["2"].startswith("c61200015c12"),
          "port 2 is a TCP client to 198.18.0.1:4700 with virtual COM: %s" % p2["link_data"])
    check(lu["link_mode"] == 1 and lu["virtual_com"] == 1 and lu["link_data"]["1"].startswith("3412"),
          "the Lu port is a TCP server on 4660 with virtual COM: %s" % lu["link_data"])
    check(all(r["applied"] for r in json.loads(env.vcom("list", "--json")[1])), "the list says applied")

    status = env.status()
    path1, path2, path7 = status["COM1"]["path"], status["COM2"]["path"], status["COM7"]["path"]
    pts1 = os.readlink(path1)
    check(path1.endswith("/ttyNW1") and path7.endswith("/ttyNW7"), "names follow the COM numbers")

    # Server mode: a serial program talks to the device's serial line through the TCP server link.
    port = open_port(path1)
    check(exchange(port, b"hello \x00\x11\x13\xff through COM1\n"), "COM1 round trip")
    block = bytes(random.getrandbits(8) for _ in range(65536))
    check(exchange(port, block, 20), "COM1 carries 64 KiB intact")
    check(apps(env, "COM1", 1), "the daemon counts one application")
    check(open_as_nobody(path1) == errno.EBUSY, "a second opener gets EBUSY")
    port.close()
    check(apps(env, "COM1", 0), "the daemon counts none after the close")
    check(open_as_nobody(path1) == 0, "after the close the port opens again (no exclusive flag left)")
    check(wait_until(lambda: env.status()["COM1"]["apps"] == "0", 5), "that opener is gone too")

    port = open_port(path1)
    check(os.readlink(path1) == pts1, "the name leads to the same terminal after reopening")
    check(exchange(port, b"again\n"), "COM1 round trip after reopening")

    # The TCP link drops: the daemon restores it, the port stays.
    check(sim("serial-drop %s 1" % NS_MAC) == "ok 1", "the device drops the link")
    check(exchange_eventually(port, 15), "COM1 works again after the link dropped")
    check(os.path.realpath(path1) == pts1, "same terminal after the link dropped")

    # The device restarts.
    code, out, err = env.cli("reboot", "--device", NS, password=True)
    check(code == 0, "device reboot sent: " + out + err)
    check(wait_until(lambda: sim_json("show %s" % NS_MAC)["rebooting"], 5), "the device is restarting")
    check(exchange_eventually(port, 30), "COM1 works again after the device restarted")
    check(os.path.realpath(path1) == pts1, "same terminal after the device restarted")
    check(int(env.status()["COM1"]["connections"]) >= 3, "the daemon connected again each time")
    port.close()

    # Client mode: the device connects to the daemon's listener.
    port = open_port(path2)
    check(wait_until(lambda: sim_json("serial %s 2" % NS_MAC)["connections"] == 1, 10), "the device connected")
    check(exchange_eventually(port, 10), "COM2 round trip through the TCP client link")
    port.close()
    check(apps(env, "COM2", 0), "COM2 closed")
    before = int(env.status()["COM2"]["dropped_from_device"])
    check(sim("serial-send %s 2 414243" % NS_MAC) == "ok 1", "the device sends while the port is closed")
    check(wait_until(lambda: int(env.status()["COM2"]["dropped_from_device"]) >= before + 3, 5),
          "the daemon drops device bytes while the port is closed")
    port = open_port(path2)
    time.sleep(0.3)
    check(port.read(16) == b"", "the next opener finds nothing stale")
    check(exchange(port, b"client again\n"), "COM2 round trip after reopening")
    port.close()

    port = open_port(path7)
    check(exchange(port, b"lu family\n"), "COM7 round trip to the Lu device")
    port.close()

    # The list checked against the daemon: all agree; then one port differs and is rewritten.
    code, out, err = env.vcom("sync")
    check(code == 0 and "agrees" in out, "sync with nothing to repair: " + out + err)
    check(env.ctl("SET COM1 remote_port=9999", "COMMIT") == ["OK", "OK"], "COM1 changed behind the list's back")
    code, out, err = env.vcom("sync")
    check(out == "DEVICE(model=NS-2104, IP=198.18.9.10, Physical-Port=1)\n"
                 "     Mapping port=4660, VCOM=1 conflict with Serial/IP\n", "one conflict reported: %r" % out)
    check("remote_port=4660" in env.ctl("GET COM1")[0], "and COM1 rewritten")

    # Bad control requests are refused and change nothing.
    before = env.ctl("LIST", "GET COM1")
    replies = env.ctl("ADD COM0", "ADD COM257", "SET COM1 remote_host=" + "1" * 40, "SET COM1 remote_port=70000",
                      "SET COM1 listen_port=0", "FROB", "REMOVE COM99", "COMMIT")
    check(all(r.startswith("ERR ") for r in replies[:-1]) and replies[-1] == "OK", "bad requests refused: %s" % replies)
    check(env.ctl("LIST", "GET COM1") == before, "and nothing changed")

    # The daemon restarts: every mapping comes back under its name, also from a state file that
    # got a damaged line meanwhile (kept aside, the good lines used).
    env.stop_daemon()
    check(not os.path.lexists(path1), "a stopped daemon leaves no name behind")
    state = os.path.join(env.dir, "vcomd.state")
    with open(state, "a") as f:
        f.write("COM9 remote_port=99999\n")
    env.start_daemon()
    status = env.status()
    check(sorted(status) == ["COM1", "COM2", "COM7"] and status["COM1"]["path"] == path1,
          "the restarted daemon restored the ports: %s" % sorted(status))
    check(os.path.exists(state + ".bad") and "COM9" not in open(state).read(),
          "the damaged state file was kept aside and its good lines written back")
    port = open_port(path1)
    check(exchange(port, b"after the daemon restarted\n"), "COM1 round trip after the daemon restarted")
    port.close()

    # Release COM2: the port goes, and the device's virtual COM mode is switched off for it only.
    code, out, err = env.vcom("unmap", "--com", "2", password=True)
    check(code == 0, "unmap COM2: " + out + err)
    check(sim_json("port %s 2" % NS_MAC)["virtual_com"] == 2, "port 2's virtual COM mode is off")
    check(sim_json("port %s 1" % NS_MAC)["virtual_com"] == 1, "port 1 keeps its virtual COM mode")
    check(sorted(env.status()) == ["COM1", "COM7"] and not os.path.lexists(path2), "COM2 is gone")
    rows = json.loads(env.vcom("list", "--json")[1])
    check([(r["ip"], r["port"]) for r in rows] == [(NS, 1), (LU, 1)], "the list lost the row: %s" % rows)

    # A device that confirms other link data than it was sent fails for its port alone.
    code, out, err = env.vcom("map", "--device", ODD, "--port", "2")
    check(code == 0 and "TCP port = 4661, Server Mode" in out, "map the odd device: " + out + err)
    code, out, err = env.vcom("apply", password=True)
    check(code == 1 and err.count("Failed to apply") == 1 and
          "Failed to apply virtual COM settings to port 2 of NS-2102(198.18.9.12)!" in err,
          "apply reports the one port that differs: " + err)
    check(out.count("Applying virtual COM settings to port") == 4 + 1 + 2, "and goes through every port: " + out)
    code, out, err = env.vcom("map", "--device", NS, "--port", "9")
    check(code == 2 and "has 4 serial ports, not 9" in err, "a port the device lacks is refused: " + err)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
