"""Runs a program one line of its standard output at a time, so that a test
can stop it at an exact point of its work.

    run = SteppedRun([program, *args], cwd=base)
    if run.advance(12):         # 12 lines written, it waits to write the 13th
        ...
    run.kill()                  # SIGKILL while it waits, or after it ended

The program's standard output is line-buffered (stdbuf -oL) into a pipe in
packet mode (O_DIRECT) with room for one packet, which holds a packet of the
test's own at the start: every write of the program is a packet of its own
and waits until the test has taken the one before. So after the test took
n packets the program has written n lines and waits in the write of the
next (seen in /proc/PID/syscall), never further. Standard error goes to a
file (`stderr()`); `stdout()` after kill.
"""
import fcntl
import os
import signal
import subprocess
import tempfile
import termios
import time

F_SETPIPE_SZ = 1031
PAGE = 4096
SYS_WRITE = "1"


class SteppedRun:
    def __init__(self, args, cwd):
        self._read, write = os.pipe2(os.O_DIRECT)
        fcntl.fcntl(write, F_SETPIPE_SZ, PAGE)
        os.write(write, b"\0")
        self._err = tempfile.TemporaryFile()
        self._error_text = None
        env = dict(os.environ)
        # libstdbuf is preloaded; a sanitizer runtime need not come first.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0"]))
        self.process = subprocess.Popen(["stdbuf", "-oL", *args], cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=write, stderr=self._err, env=env)
        os.close(write)
        self.lines = 0  # lines written
        self._packets = []

    def _queued(self):
        return int.from_bytes(fcntl.ioctl(self._read, termios.FIONREAD, b"\0\0\0\0"), "little")

    def _waits_in_write(self):
        """True once the program waits in a write to standard output, False
        once it has ended."""
        pid = self.process.pid
        while self.process.poll() is None:
            try:
                with open("/proc/%d/stat" % pid) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
                with open("/proc/%d/syscall" % pid) as f:
                    call = f.read().split()
            except OSError:
                continue
            if state == "S" and len(call) > 1 and call[0] == SYS_WRITE and int(call[1], 16) == 1:
                return True
            time.sleep(0.0005)
        return False

    def advance(self, lines):
        """Lets `lines` more lines through; True when the program then waits
        in the write of the next one, False when it ended on the way."""
        for _ in range(lines):
            if not self._waits_in_write():
                return False
            self._packets.append(os.read(self._read, PAGE))
            # Its packet is there: the write it waited in is done.
            while self._queued() == 0 and self.process.poll() is None:
                time.sleep(0.0005)
            self.lines += 1
        return self._waits_in_write()

    def kill(self):
        """Ends the program (SIGKILL unless it ended); its exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        while True:
            packet = os.read(self._read, PAGE)
            if not packet:
                break
            self._packets.append(packet)
        os.close(self._read)
        self._err.seek(0)
        self._error_text = self._err.read().decode(errors="replace")
        self._err.close()
        return self.process.returncode

    def stdout(self):
        """What the program wrote to standard output (after kill)."""
        return b"".join(self._packets[1:]).decode(errors="replace")

    def writes(self):
        """Each write to standard output (after kill), without its final
        line break: one line each of the program's own, and what a child
        writes (the archiver's lines) in writes of its own size."""
        return [p.decode(errors="replace").removesuffix("\n") for p in self._packets[1:]]

    def stderr(self):
        """What the program wrote to standard error (so far)."""
        if self._error_text is not None:
            return self._error_text
        self._err.seek(0)
        return self._err.read().decode(errors="replace")
