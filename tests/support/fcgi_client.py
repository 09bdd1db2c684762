"""A small FastCGI client (responder role) for talking to a responder socket
directly, without a web server in between.

Unlike a web server it sends exactly the parameters it is given, so a test
can leave REQUEST_METHOD out or send a CONTENT_LENGTH that differs from the
body.

    reply = fcgi_request(sock_path, {"REQUEST_METHOD": "POST",
                                     "CONTENT_LENGTH": "2"}, b"{}")
    reply.stdout, reply.app_status
    headers, body = split_reply(reply.stdout)

`Responder` starts a responder program on a fresh Unix listening socket,
handed to it as descriptor 0 the way web servers do.
"""
import os
import socket
import struct
import subprocess
import tempfile
import time

from processes import stop_process

FCGI_VERSION = 1
FCGI_BEGIN_REQUEST = 1
FCGI_END_REQUEST = 3
FCGI_PARAMS = 4
FCGI_STDIN = 5
FCGI_STDOUT = 6
FCGI_STDERR = 7
FCGI_RESPONDER = 1
MAX_CONTENT = 65535


class FcgiReply:
    def __init__(self):
        self.stdout = b""
        self.stderr = b""
        self.app_status = None       # None when the responder closed without END_REQUEST
        self.protocol_status = None


def _record(rtype, request_id, content=b""):
    pad = (8 - len(content) % 8) % 8
    return struct.pack(">BBHHBx", FCGI_VERSION, rtype, request_id, len(content), pad) + content + b"\0" * pad


def _length(n):
    return struct.pack(">B", n) if n < 128 else struct.pack(">I", n | 0x80000000)


def encode_params(params):
    out = b""
    for name, value in params.items():
        name = name.encode() if isinstance(name, str) else name
        value = value.encode() if isinstance(value, str) else value
        out += _length(len(name)) + _length(len(value)) + name + value
    return out


def _stream(rtype, request_id, data):
    out = b""
    for i in range(0, len(data), MAX_CONTENT):
        out += _record(rtype, request_id, data[i:i + MAX_CONTENT])
    return out + _record(rtype, request_id)


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def fcgi_request(sock_path, params, body=b"", timeout=30, request_id=1):
    """One request on a new connection; returns an FcgiReply."""
    if isinstance(body, str):
        body = body.encode()
    reply = FcgiReply()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(sock_path)
        begin = struct.pack(">HB5x", FCGI_RESPONDER, 0)
        s.sendall(_record(FCGI_BEGIN_REQUEST, request_id, begin)
                  + _stream(FCGI_PARAMS, request_id, encode_params(params))
                  + _stream(FCGI_STDIN, request_id, body))
        while True:
            header = _recv_exact(s, 8)
            if header is None:
                return reply
            _, rtype, _, clen, plen = struct.unpack(">BBHHBx", header)
            content = _recv_exact(s, clen + plen)
            if content is None:
                return reply
            content = content[:clen]
            if rtype == FCGI_STDOUT:
                reply.stdout += content
            elif rtype == FCGI_STDERR:
                reply.stderr += content
            elif rtype == FCGI_END_REQUEST:
                reply.app_status, reply.protocol_status = struct.unpack(">iB3x", content)
                return reply


def split_reply(stdout):
    """Header lines (as bytes, line ends kept) and the body after the blank line."""
    head, sep, body = stdout.partition(b"\n\n")
    if not sep:
        return stdout, b""
    return head, body


class Responder:
    """A responder program listening on a Unix socket passed as descriptor 0.

        with Responder([path_to_program, ...], cwd=base, env={"PWD": base}) as r:
            fcgi_request(r.socket_path, ...)
            r.wait_exit()
    """

    def __init__(self, argv, cwd=None, env=None):
        self.argv = argv
        self.cwd = cwd
        self.env = env
        self.dir = tempfile.mkdtemp(prefix="fcgi_")
        self.socket_path = os.path.join(self.dir, "responder.sock")
        self.proc = None

    def start(self):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(self.socket_path)
        listener.listen(16)
        env = dict(os.environ)
        env.pop("PWD", None)
        env.update(self.env or {})
        try:
            self.proc = subprocess.Popen(self.argv, stdin=listener.fileno(), cwd=self.cwd, env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        finally:
            listener.close()
        return self

    def wait_exit(self, timeout=30):
        """The exit code as a signed 8-bit number, and the program's output."""
        out, err = self.proc.communicate(timeout=timeout)
        code = self.proc.returncode
        if code > 127:
            code -= 256
        return code, out, err

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc:
            stop_process(self.proc)
            for stream in (self.proc.stdout, self.proc.stderr):
                if stream:
                    stream.close()
        try:
            os.unlink(self.socket_path)
        except OSError:
            pass
        os.rmdir(self.dir)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def wait_for(predicate, timeout=10):
    """Polls until `predicate()` is true; only stops a hang, never measures."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()
