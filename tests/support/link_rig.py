"""The link rig of the cross-program tests: the simulated signalling module on
a pseudo-terminal behind B/KVO/dev/<port>, the real Lineward of an
InstallTree, a client for its command socket on 127.0.0.1:51000, and stops
that leave no process behind.

    tree = InstallTree().install_programs(("Lineward",))
    module = SimulatedModule(tree, "COM12", heartbeat=0)
    with LinewardProcess(tree) as lw:      # listening on the command port
        status = status_of(command(b"IniRvlComm", b"12\\0"))
    module.stop()

The command port is fixed, and other builds on this machine run Linewards of
their own: a Lineward counts as started only once the kernel's table shows
this very process holding the listening socket.
"""
import json
import os
import socket
import struct
import subprocess
import sys
import time

from processes import stop_process

HERE = os.path.dirname(os.path.abspath(__file__))
SIMULATOR = os.path.join(HERE, "signalling_module.py")

PORT = 51000


def wait_for(predicate, timeout, what):
    """The first true value of `predicate`, polled until `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


# --- the command port, seen through /proc (no connection is made) ---

def listener_inodes(port=PORT):
    """Inodes of the sockets listening on 127.0.0.1:port."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        next(f)
        rows = [line.split() for line in f]
    return {r[9] for r in rows if r[1] == want and r[3] == "0A"}


def listening(port=PORT):
    return bool(listener_inodes(port))


def owns_listener(pid, port=PORT):
    """True when process `pid` holds a socket listening on the port."""
    inodes = listener_inodes(port)
    if not inodes:
        return False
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


def wait_for_free_port(timeout=180, port=PORT):
    """Other builds' tests may hold the fixed port for a while; within one
    CTest run the resource lock port51000 keeps it ours."""
    wait_for(lambda: not listening(port), timeout, "127.0.0.1:%d to be free" % port)


def pids_of(program):
    """Processes whose program file is `program` (by /proc/PID/exe)."""
    target = os.path.realpath(program)
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == target:
                    found.append(int(entry))
            except OSError:
                pass
    return found


# --- the command socket client ---

def request_bytes(name, params=None):
    """10 bytes of name (RvlStop: 7 letters, a zero and two further bytes),
    then the 3 parameter bytes when given."""
    raw = name.ljust(10, b"\0")[:10]
    if params is not None:
        raw += params.ljust(3, b"\0")[:3]
    return raw


def send_raw(raw, timeout=120):
    """Sends `raw` as it stands and reads the reply until Lineward closes."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        if raw:
            s.sendall(raw)
        chunks = []
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)


def command(name, params=None, timeout=120):
    return send_raw(request_bytes(name, params), timeout)


def status_of(reply):
    assert len(reply) == 2, "not a status reply: %r" % reply
    return struct.unpack("<H", reply)[0]


def log_tail(tree, name="comm2.log", lines=40, without=()):
    """The last lines of a log in B/KVO/tmp, for a failure message; lines
    holding any text of `without` (polls, say) are left out."""
    try:
        with open(tree.path("KVO", "tmp", name), errors="replace") as f:
            kept = [l for l in f if not any(w in l for w in without)]
    except FileNotFoundError:
        return "(no %s)" % name
    return "".join(kept[-lines:])


# --- the processes ---

class SimulatedModule:
    """tests/support/signalling_module.py on the master side of a
    pseudo-terminal whose slave is linked at B/KVO/dev/<port>; its control
    socket lies in B/KVO/tmp. Knobs are given as Python values."""

    def __init__(self, tree, port="COM12", **knobs):
        self.control_path = tree.path("KVO", "tmp", "module-%s.sock" % port)
        args = [sys.executable, SIMULATOR, "--control", self.control_path,
                "--pty", tree.path("KVO", "dev", port)]
        for name, value in knobs.items():
            args += ["--set", "%s=%s" % (name, json.dumps(value))]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline()
        if not line.startswith(b"READY"):
            self.proc.kill()
            self.proc.wait()
            self.proc.stdout.close()
            raise AssertionError("simulated module did not start: %r" % line)

    def request(self, line):
        """One control line; its JSON reply, which must say ok."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(30)
            s.connect(self.control_path)
            s.sendall(line.encode() + b"\n")
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                reply += chunk
        answer = json.loads(reply)
        assert answer.get("ok"), "module refused %r: %r" % (line, answer)
        return answer

    def set(self, knob, value):
        self.request("set %s %s" % (knob, json.dumps(value)))

    def state(self):
        return self.request("state")["state"]

    def report(self, kind, item, value, quality, cause=0):
        self.request("report %d %d %d %d %d" % (kind, item, value, quality, cause))

    def block(self, station):
        """The station block the module stored from parameter writes, or None."""
        blocks = self.state()["image_blocks"]
        return bytes.fromhex(blocks[str(station)]) if str(station) in blocks else None

    def block_word(self, station, word):
        block = self.block(station)
        return None if block is None else struct.unpack_from("<H", block, 2 * word)[0]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.request("quit")
                self.proc.wait(10)
            except (OSError, ValueError, AssertionError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class LinewardProcess:
    """The tree's KVO/Lineward, run in B. `stdout` and `stderr` name a file
    in B/KVO/tmp that collects the stream (appended), or are what
    subprocess.Popen takes (None: this test's own stream)."""

    def __init__(self, tree, stdout="lineward.out", stderr=None, listen_timeout=180):
        self.tree = tree
        self.streams = (stdout, stderr)
        self.listen_timeout = listen_timeout
        self.proc = None
        self.files = []

    def _stream(self, where):
        if not isinstance(where, str):
            return where
        f = open(self.tree.path("KVO", "tmp", where), "ab")
        self.files.append(f)
        return f

    def start(self):
        wait_for_free_port(self.listen_timeout)
        stdout, stderr = (self._stream(s) for s in self.streams)
        self.proc = subprocess.Popen([self.tree.program("Lineward")], cwd=self.tree.base,
                                     stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)
        try:
            # A Lineward that finds the port taken keeps trying to bind, so
            # one that lost the race still gets it once the other lets go.
            wait_for(lambda: owns_listener(self.proc.pid) or self.proc.poll() is not None,
                     self.listen_timeout, "Lineward to listen")
            assert self.proc.poll() is None, "Lineward ended at start"
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        """SIGTERM, as Frontgate ends it; SIGKILL when it does not end."""
        if self.proc:
            stop_process(self.proc)
        for f in self.files:
            f.close()
        self.files = []
        self.proc = None

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def tmp_file(self, name, mode="rb"):
        with open(self.tree.path("KVO", "tmp", name), mode) as f:
            return f.read()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def start_link(tree, port, knobs=None, **lineward):
    """The module behind `port`, then Lineward (keyword arguments of
    LinewardProcess): both, or neither when a start fails."""
    module = SimulatedModule(tree, port, **(knobs or {}))
    try:
        return module, LinewardProcess(tree, **lineward).start()
    except BaseException:
        module.stop()
        raise
