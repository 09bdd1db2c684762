"""The real Lineward in a throw-away installation tree, and a command
socket client.

    tree = InstallTree(); tree.install_programs(("Lineward",))
    with LinewardProcess(tree) as lw:
        reply = command(b"IniRvlComm", b"12\\0")
"""
import json
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from installtree import InstallTree  # noqa: E402

PORT = 51000


def listener_inode(port=PORT):
    """The inode of the socket listening on 127.0.0.1:port, or None (read
    from the kernel's table, so no connection is made)."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[1] == want and fields[3] == "0A":
                return fields[9]
    return None


def listening(port=PORT):
    return listener_inode(port) is not None


def owns_listener(pid, port=PORT):
    """True when process `pid` holds the listening socket."""
    inode = listener_inode(port)
    if inode is None:
        return False
    fd_dir = "/proc/%d/fd" % pid
    try:
        for fd in os.listdir(fd_dir):
            try:
                if os.readlink(os.path.join(fd_dir, fd)) == "socket:[%s]" % inode:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class LinewardProcess:
    def __init__(self, tree):
        self.tree = tree
        self.proc = None

    def start(self):
        # Within one CTest run the resource lock keeps the port ours; other
        # builds on the same machine may hold it for a while, and our
        # Lineward keeps trying to bind until they let it go.
        wait_for(lambda: not listening(), 180, "port 51000 to be free")
        self.stdout = open(self.tree.path("KVO", "tmp", "lineward.out"), "ab")
        self.proc = subprocess.Popen([self.tree.program("Lineward")], cwd=self.tree.base,
                                     stdin=subprocess.DEVNULL, stdout=self.stdout)
        wait_for(lambda: owns_listener(self.proc.pid) or self.proc.poll() is not None, 180,
                 "Lineward to listen")
        assert self.proc.poll() is None, "Lineward ended at start"
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.stdout.close()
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


def request_bytes(name, params=None):
    """10 bytes of name (RvlStop: 7 letters, a zero and two further bytes),
    then the 3 parameter bytes when given."""
    raw = name.ljust(10, b"\0")[:10]
    if params is not None:
        raw += params.ljust(3, b"\0")[:3]
    return raw


def send_raw(raw, timeout=120, user=None):
    """Sends one request and reads the reply until Lineward closes."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        if raw:
            s.sendall(raw)
        chunks = []
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks)


def command(name, params=None, timeout=120):
    return send_raw(request_bytes(name, params), timeout)


def port_bytes(number):
    return str(number).encode()


def status_of(reply):
    assert len(reply) == 2, "not a status reply: %r" % reply
    return struct.unpack("<H", reply)[0]


def dump_items(reply):
    """An InputDataDump as {(type, number): (value, status)} in order."""
    words = struct.unpack("<%dH" % (len(reply) // 2), reply)
    assert words[0] * 2 == len(reply), "word count %d for %d bytes" % (words[0], len(reply))
    items = []
    for i in range(1, len(words) - 2, 3):
        ident, value, status = words[i:i + 3]
        items.append(((ident & 0xFF, ident >> 8), (value, status)))
    return items


def elf_section(path, name):
    """The bytes of one named section of an ELF64 file."""
    with open(path, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(i):
        base = shoff + i * shentsize
        sh_name, = struct.unpack_from("<I", data, base)
        sh_offset, sh_size = struct.unpack_from("<QQ", data, base + 0x18)
        return sh_name, sh_offset, sh_size

    _, str_off, _ = header(shstrndx)
    for i in range(shnum):
        sh_name, off, size = header(i)
        end = data.index(b"\0", str_off + sh_name)
        if data[str_off + sh_name:end].decode() == name:
            return data[off:off + size]
    return None


SIMULATOR = os.path.join(os.path.dirname(HERE), "support", "signalling_module.py")


class SimulatedModule:
    """The simulated signalling module on the master side of a pseudo-terminal
    whose slave is linked at B/KVO/dev/<port>."""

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
            raise AssertionError("simulated module did not start: %r" % line)

    def request(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(30)
            s.connect(self.control_path)
            s.sendall(line.encode() + b"\n")
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(65536)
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

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.request("quit")
                self.proc.wait(10)
            except (OSError, AssertionError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


def record_fields(reply):
    """The ModuleConfigRecord part of a record reply."""
    code, first, ctype, fmt = struct.unpack_from("<BBHH", reply, 0)
    fields = {"code": code, "first": first, "config_type": ctype, "format": fmt,
              "device_words": list(struct.unpack_from("<4H", reply, 6))}
    if len(reply) == 44:
        fields["option"] = reply[14]
        fields["low_flags"] = list(reply[15:19])
        fields["high_flags"] = list(reply[19:23])
        fields["crc_words"] = list(struct.unpack_from("<4H", reply, 24))
        fields["extra"] = struct.unpack_from("<I", reply, 32)[0]
    return fields


def dump_map(reply):
    return dict(dump_items(reply))
