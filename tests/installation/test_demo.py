"""installation/demo.sh on a terminal: the example session it prints works
as printed, and Ctrl-C stops everything it started."""
import fcntl
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import build_bin, free_port  # noqa: E402
from link_rig import wait_for_free_port  # noqa: E402

DEMO = os.path.join(ROOT, "installation", "demo.sh")


def processes_of(base):
    """pids whose program file or command line lies in the tree `base`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().decode(errors="replace")
        except OSError:
            continue
        if exe.startswith(base + "/") or base + "/" in cmdline:
            found.append(int(entry))
    return found


class Demo(unittest.TestCase):
    def setUp(self):
        missing = [p for p in ("Lineward", "Frontgate", "Datagate") if not os.path.exists(
            os.path.join(build_bin(), p))]
        if missing:
            self.fail("not built: " + ", ".join(missing))
        wait_for_free_port()  # the session logs in, which starts Lineward
        self.tmp = tempfile.TemporaryDirectory()
        self.base = os.path.join(self.tmp.name, "demo")
        self.master, slave = os.openpty()

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(
            ["bash", DEMO, os.path.dirname(build_bin()), "--dir", self.base, "--port", str(free_port())],
            stdin=slave, stdout=slave, stderr=slave, preexec_fn=controlling_terminal)
        os.close(slave)
        self.output = b""

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(30)
        for pid in processes_of(self.base):
            os.kill(pid, signal.SIGKILL)
        os.close(self.master)
        self.tmp.cleanup()

    def read_until(self, text, timeout):
        deadline = time.monotonic() + timeout
        while text.encode() not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None and not select.select([self.master], [], [], 0)[0]:
                self.fail("no %r in the demo's output:\n%s" % (text, self.output.decode(errors="replace")))
            if select.select([self.master], [], [], min(left, 0.5))[0]:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    pass
        return self.output.decode(errors="replace")

    def test_example_session_and_ctrl_c(self):
        text = self.read_until("Press Ctrl-C to stop.", 120)
        self.assertIn("Frontgate  http://127.0.0.1:", text)
        session = text.replace("\r\n", "\n").split("(paste into another shell):")[1].split("\nLogs:")[0]
        run = subprocess.run(["bash", "-c", session], capture_output=True, text=True, timeout=300)
        out = run.stdout
        log = os.path.join(self.base, "KVO", "tmp", "comm2.log")
        context = "\nsession output:\n" + out + run.stderr
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                context += "\ncommand log:\n" + f.read()[-3000:]
        # the report's value depends on how fast the link is; the road test checks it
        for expected in ('{"action":"fillDBWithDeviceDefaults","status":"ok"}',
                         '{"action":"setDataByNodePath","status":"ok"}',
                         '{"action":"commit","status":"ok"}',
                         '<Message code="0"/>',
                         '{"ok": true}',
                         '<InputDataItem type="channel" nr="6" >',
                         '"version": "v4"',
                         "'fileImportOk'"):
            self.assertTrue(expected in out, expected + context)
        self.assertEqual(out.count("ok\t"), 3, "the parameter write, the export and the logout\n" + context)
        with open(os.path.join(self.base, "KVOSystem.pcf"), "rb") as f:
            self.assertEqual(f.read(2), b"PK", "the downloaded project is a zip archive")
        self.assertTrue(processes_of(self.base), "the demo runs")

        os.write(self.master, b"\x03")  # Ctrl-C on the demo's terminal
        self.proc.wait(60)
        self.read_until("demo: stopped", 5)
        deadline = time.monotonic() + 10
        while processes_of(self.base) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(processes_of(self.base), [])


if __name__ == "__main__":
    unittest.main()
