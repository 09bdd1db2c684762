"""The real Lineward in an installation tree with the simulated signalling
module behind B/KVO/dev/COM3 and test doubles in place of Emittra and
Ingestra, for the parameter write and read-out.

    with WriteRig(stations=2, knobs={"config_type": 2}) as rig:
        status = rig.command(b"WriRvlPara", b"3")
        state = rig.module.state()
"""
import json
import os
import socket
import sqlite3
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from installtree import InstallTree, build_bin  # noqa: E402

PORT = 51000
SCHEMA = os.path.join(ROOT, "configdb", "schema.sql")
DEFAULT_VALUES = os.path.join(ROOT, "installation", "default_values.sql")
MODULE = os.path.join(ROOT, "tests", "support", "signalling_module.py")


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def listener_inodes(port=PORT):
    """Socket inodes listening on 127.0.0.1:port, from the kernel's table."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        next(f)
        return {l.split()[9] for l in f if l.split()[1] == want and l.split()[3] == "0A"}


def listening(port=PORT):
    return bool(listener_inodes(port))


def owns_listener(pid, port=PORT):
    """True when process `pid` holds the socket listening on the port (other
    builds on this machine run Linewards of their own)."""
    inodes = listener_inodes(port)
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for fd in fds:
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:[") and target[8:-1] in inodes:
            return True
    return False


def make_config_db(path, stations):
    """The configuration database: the installation's default tree with
    every device node filled for `stations` devices, entry by entry."""
    db = sqlite3.connect(path)
    with open(SCHEMA) as f:
        db.executescript(f.read())
    with open(DEFAULT_VALUES) as f:
        db.executescript(f.read())
    nodes = db.execute("SELECT nodeId, structsPerDevice, defaultsAllFromZero FROM nodes "
                       "WHERE nodeType = 1 AND systemParameters = 0 AND structsPerDevice > 0").fetchall()
    for node_id, per_device, all_from_zero in nodes:
        rows = db.execute("SELECT listIndex, key, value, type FROM dataItems WHERE nodeId = ? "
                          "AND transactionLock = 0", (node_id,)).fetchall()
        db.execute("DELETE FROM dataItems WHERE nodeId = ?", (node_id,))
        for device in range(stations):
            for entry in range(per_device):
                source = 0 if all_from_zero else entry
                for index, key, value, vtype in rows:
                    if index == source:
                        db.execute("INSERT INTO dataItems VALUES (?, ?, ?, ?, ?, 0)",
                                   (node_id, device * per_device + entry, key, value, vtype))
    db.commit()
    db.close()


def set_value(path, node_path, index, key, value, lock=0):
    """The committed value (lock 0, or 7: committed but replaced) or the
    pending value (lock 1, which marks the committed row 7)."""
    db = sqlite3.connect(path)
    node_id = db.execute("SELECT nodeId FROM nodes WHERE nodePath = ?", (node_path,)).fetchone()[0]
    where = "nodeId = ? AND listIndex = ? AND key = ? AND "
    if lock == 1:
        db.execute("DELETE FROM dataItems WHERE " + where + "transactionLock = 1", (node_id, index, key))
        db.execute("UPDATE dataItems SET transactionLock = 7 WHERE " + where + "transactionLock = 0",
                   (node_id, index, key))
    else:
        db.execute("DELETE FROM dataItems WHERE " + where + "transactionLock IN (0, 7)",
                   (node_id, index, key))
    db.execute("INSERT INTO dataItems VALUES (?, ?, ?, ?, 'int', ?)", (node_id, index, key, value, lock))
    db.commit()
    db.close()


def commit(path):
    db = sqlite3.connect(path)
    db.execute("UPDATE dataItems SET transactionLock = 0 WHERE transactionLock = 1")
    db.execute("DELETE FROM dataItems WHERE transactionLock = 7")
    db.commit()
    db.close()


class Module:
    """The simulated signalling module on a pseudo-terminal."""

    def __init__(self, link, control, knobs):
        args = [sys.executable, MODULE, "--control", control, "--pty", link]
        for name, value in knobs.items():
            args += ["--set", "%s=%s" % (name, json.dumps(value))]
        self.control = control
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        assert line.startswith("READY"), "module did not start: %r" % line

    def request(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.control)
            s.sendall(line.encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
        reply = json.loads(data)
        assert reply["ok"], reply
        return reply

    def state(self):
        return self.request("state")["state"]

    def set(self, knob, value):
        self.request("set %s %s" % (knob, json.dumps(value)))

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.request("quit")
                self.proc.wait(5)
            except Exception:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class WriteRig:
    def __init__(self, stations=1, knobs=None, archive=None):
        self.tree = InstallTree()
        double = os.path.join(build_bin(), "paramimage_tool_double")
        self.tree.install_programs(("Lineward", "Emittra", "Ingestra"),
                                   replace={"Emittra": double, "Ingestra": double})
        self.config_db = self.tree.path("KVO", "cfg", "ZelConfig.db")
        make_config_db(self.config_db, stations)
        if archive is not None:
            with open(self.tmp("fixture_archive"), "wb") as f:
                f.write(archive)
        # The module has at least its base station, whatever the configuration says.
        words = [0x0103 if d < max(stations, 1) else 0 for d in range(4)]
        self.knobs = {"device_words": words, "heartbeat": 0.5}
        self.knobs.update(knobs or {})
        self.module = None
        self.proc = None

    def tmp(self, name):
        return self.tree.path("KVO", "tmp", name)

    def read_tmp(self, name):
        with open(self.tmp(name), "rb") as f:
            return f.read()

    def start(self):
        self.module = Module(self.tree.path("KVO", "dev", "COM3"), self.tmp("module.sock"), self.knobs)
        self.stderr = open(self.tmp("lineward.err"), "wb")
        deadline = time.monotonic() + 300
        while True:
            wait_for(lambda: not listening(), 300, "port 51000 to be free")
            self.proc = subprocess.Popen([self.tree.program("Lineward")], cwd=self.tree.base,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=self.stderr)
            try:
                wait_for(lambda: owns_listener(self.proc.pid) or self.proc.poll() is not None, 5,
                         "Lineward to listen")
            except AssertionError:
                pass
            assert self.proc.poll() is None, "Lineward ended at start"
            if owns_listener(self.proc.pid):
                return self
            # Another Lineward took the port first: wait for it to go.
            self.proc.terminate()
            self.proc.wait(10)
            assert time.monotonic() < deadline, "port 51000 stays taken"

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.stderr.close()
        if self.module:
            self.module.stop()
        self.tree.cleanup()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def command(self, name, params=b"", timeout=120):
        raw = name.ljust(10, b"\0")[:10] + params.ljust(3, b"\0")[:3]
        with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
            s.sendall(raw)
            chunks = []
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                chunks.append(chunk)
        return b"".join(chunks)

    def status(self, name, params=b""):
        reply = self.command(name, params)
        assert len(reply) == 2, "not a status reply: %r" % reply
        return struct.unpack("<H", reply)[0]

    def expected_image(self):
        """The blocks the image loader builds from this tree's databases."""
        out = subprocess.run([os.path.join(build_bin(), "paramimage_dump"), self.tree.base],
                             check=True, stdout=subprocess.PIPE).stdout.decode().split("\n")
        head = out[0].split()
        assert head[1] == "1", "no image: " + out[0]
        return int(head[3]), [bytes.fromhex(line) for line in out[1:5]]

    def tool_runs(self, name):
        """The recorded runs of a tool double: one argument list each."""
        try:
            text = self.read_tmp(name + ".args").decode()
        except FileNotFoundError:
            return []
        return [run.strip("\n").split("\n") for run in text.split("end\n") if run.strip()]
