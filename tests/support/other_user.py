"""Code run as a second local user (nobody, uid 65534), for the tests that a
program trusts only its own user. The tests run as root.

    got = as_nobody(lambda: b"...")        # bytes the child returned

    with ListenerOfNobody(51000) as listener:
        ...                                # something connects to the port
    listener.connections, listener.received

Both fork; the child drops to nobody before it runs anything.
"""
import os
import socket
import struct
import time

NOBODY = 65534


def _become_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def as_nobody(action):
    """Runs `action` in a forked child as user nobody; the bytes it returned."""
    "127.0.0.1".encode("idna")  # loaded now: nobody cannot read our library
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            _become_nobody()
            os.write(write_end, action())
        finally:
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as r:
        got = r.read()
    os.waitpid(pid, 0)
    return got


class ListenerOfNobody:
    """A listener of user nobody on 127.0.0.1:port that accepts every
    connection and keeps what arrives, until the block ends. Another
    build's tests may hold the port for a while, so the bind is retried."""

    def __init__(self, port, bind_wait_s=180):
        self.port, self.bind_wait_s = port, bind_wait_s
        self.connections, self.received = 0, b""

    def __enter__(self):
        "127.0.0.1".encode("idna")
        ready_r, ready_w = os.pipe()
        stop_r, stop_w = os.pipe()
        result_r, result_w = os.pipe()
        self._pid = os.fork()
        if self._pid == 0:
            try:
                for fd in (ready_r, stop_w, result_r):
                    os.close(fd)
                _become_nobody()
                self._serve(ready_w, stop_r, result_w)
            finally:
                os._exit(0)
        for fd in (ready_w, stop_r, result_w):
            os.close(fd)
        self._stop, self._result = stop_w, result_r
        with os.fdopen(ready_r, "rb") as r:
            if r.read(1) != b"R":
                self._finish()
                raise RuntimeError("nobody could not listen on port %d" % self.port)
        return self

    def __exit__(self, *exc):
        self._finish()
        return False

    def _finish(self):
        os.close(self._stop)
        with os.fdopen(self._result, "rb") as r:
            data = r.read()
        os.waitpid(self._pid, 0)
        if len(data) >= 4:
            self.connections, = struct.unpack_from("<I", data)
            self.received = data[4:]

    def _serve(self, ready_w, stop_r, result_w):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        deadline = time.time() + self.bind_wait_s
        while True:
            try:
                s.bind(("127.0.0.1", self.port))
                break
            except OSError:
                if time.time() > deadline:
                    os.write(ready_w, b"F")
                    return
                time.sleep(0.2)
        s.listen(5)
        os.write(ready_w, b"R")
        os.close(ready_w)
        s.settimeout(0.05)
        open_conns, count, received = [], 0, b""
        stop = os.fdopen(stop_r, "rb")
        os.set_blocking(stop_r, False)
        while stop.read(1) is None:  # no byte and no end: the block goes on
            try:
                conn, _ = s.accept()
                conn.setblocking(False)
                open_conns.append(conn)
                count += 1
            except socket.timeout:
                pass
            for conn in list(open_conns):
                try:
                    data = conn.recv(4096)
                except BlockingIOError:
                    continue
                if data:
                    received += data
                else:
                    conn.close()
                    open_conns.remove(conn)
        os.write(result_w, struct.pack("<I", count) + received)
