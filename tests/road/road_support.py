"""Small helpers of the cross-program road tests."""
import json
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
from installed_tree import ROOT, build_bin  # noqa: E402

MODULE = os.path.join(ROOT, "tests", "support", "signalling_module.py")


def require_programs(test, *names):
    missing = [n for n in names if not os.access(os.path.join(build_bin(), n), os.X_OK)]
    if missing:
        test.fail("not built: " + ", ".join(missing))


def pids_of(program):
    """Processes whose program file is `program` (by /proc/PID/exe)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def lineward_pids(tree, settle=10.0):
    """Lineward processes of the tree, after waiting up to `settle` seconds
    for them to end."""
    deadline = time.monotonic() + settle
    while True:
        pids = pids_of(tree.program("Lineward"))
        if not pids or time.monotonic() > deadline:
            return pids
        time.sleep(0.05)


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


COMMAND_PORT = 51000


def listening_inode(port=COMMAND_PORT):
    """Socket inode of the listener on 127.0.0.1:port, from the kernel's
    table (no connection is made); None when nobody listens."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[1] == want and fields[3] == "0A":
                return fields[9]
    return None


def listens(pid, port=COMMAND_PORT):
    inode = listening_inode(port)
    if inode is None:
        return False
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == "socket:[%s]" % inode:
                return True
        except OSError:
            pass
    return False


def wait_for_free_command_port(timeout=120):
    """Other programs' runs on this machine may hold the fixed port for a
    while; a Lineward started now could not listen."""
    wait_for(lambda: listening_inode() is None, timeout, "127.0.0.1:%d to be free" % COMMAND_PORT)


class SimulatedModule:
    """tests/support/signalling_module.py on a pseudo-terminal behind `link`."""

    def __init__(self, link, control, *knobs):
        self.control_path = control
        args = [sys.executable, MODULE, "--pty", link, "--control", control]
        for k in knobs:
            args += ["--set", k]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("READY"):
            self.stop()
            raise RuntimeError("simulated module did not start: %r" % line)

    def request(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.control_path)
            s.sendall(line.encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
        reply = json.loads(data)
        if not reply.get("ok"):
            raise RuntimeError("module: %s: %r" % (line, reply))
        return reply

    def block(self, station):
        """The station block the module stored from parameter writes, or None."""
        blocks = self.request("state")["state"]["image_blocks"]
        return bytes.fromhex(blocks[str(station)]) if str(station) in blocks else None

    def block_word(self, station, word):
        block = self.block(station)
        return None if block is None else struct.unpack_from("<H", block, 2 * word)[0]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.request("quit")
                self.proc.wait(10)
            except (OSError, RuntimeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


def lineward_command(request, timeout=120):
    """One request on Lineward's command socket; the reply up to its close."""
    with socket.create_connection(("127.0.0.1", COMMAND_PORT), timeout=timeout) as s:
        s.sendall(request)
        reply = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return reply
            reply += chunk
