"""A stand-in for Lineward's command socket on 127.0.0.1:51000.

Every connection is one request; `behaviour(request_bytes)` says what to do
with it:

    bytes                 send them, then close
    Silent()              keep the connection open and say nothing
    Late(seconds, data)   wait, then send `data` (if the peer is still there)
    Pieces(parts, pause)  send the parts one by one with a pause between
    None                  close at once without a reply

NotListening() holds the port without listening: connections are refused.

    with LinewardDouble(lambda req: b"\\x00\\x00") as double:
        ...                      # double.requests holds what arrived

Tests that use it must carry the CTest property RESOURCE_LOCK port51000.
"""
import socket
import threading
import time

COMMAND_PORT = 51000
BIND_WAIT_S = 180


class Silent:
    pass


class Late:
    def __init__(self, seconds, data):
        self.seconds, self.data = seconds, data


class Pieces:
    def __init__(self, parts, pause=0.2):
        self.parts, self.pause = parts, pause


def status(code):
    """A 2-byte StatusReply."""
    return bytes([code & 0xFF, code >> 8])


def bound_socket(port):
    """A TCP socket bound to 127.0.0.1:port. Another build's tests on this
    machine may hold the port for a while, so the bind is retried."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    deadline = time.time() + BIND_WAIT_S
    while True:
        try:
            s.bind(("127.0.0.1", port))
            return s
        except OSError:
            if time.time() > deadline:
                s.close()
                raise
            time.sleep(0.2)


class LinewardDouble:
    def __init__(self, behaviour, port=COMMAND_PORT):
        self.behaviour = behaviour
        self.port = port
        self.requests = []
        self._stop = threading.Event()
        self._open = []
        self._sock = None
        self._thread = None

    def start(self):
        s = bound_socket(self.port)
        s.listen(5)
        s.settimeout(0.1)
        self._sock = s
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()
        return self

    def _serve(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._answer, args=(conn,), daemon=True).start()

    def _answer(self, conn):
        try:
            conn.settimeout(2)
            request = conn.recv(1400)
            self.requests.append(request)
            action = self.behaviour(request)
            if isinstance(action, Silent):
                self._open.append(conn)
                return
            if isinstance(action, Late):
                self._stop.wait(action.seconds)
                action = action.data
            if isinstance(action, Pieces):
                for i, part in enumerate(action.parts):
                    if i:
                        time.sleep(action.pause)
                    conn.sendall(part)
            elif action:
                conn.sendall(action)
        except OSError:
            pass
        conn.close()

    def stop(self):
        self._stop.set()
        if self._sock:
            self._sock.close()
        if self._thread:
            self._thread.join(5)
        for c in self._open:
            c.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class NotListening(LinewardDouble):
    """Holds the port bound but not listening, so a connection is refused and
    no other program can take the port meanwhile."""

    def __init__(self, port=COMMAND_PORT):
        super().__init__(None, port)

    def start(self):
        s = bound_socket(self.port)
        self._sock = s
        return self
