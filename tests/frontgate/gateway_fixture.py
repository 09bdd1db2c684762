"""An installation with Frontgate behind a real lighttpd, for the tests here.

Datagate is replaced by an idle program (lighttpd only needs it to start);
KVO/Lineward is an idle program with a version section unless a test asks
for the real one.
"""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from installtree import InstallTree, WebServer, build_bin  # noqa: E402

USERS = "# test users\nadmin:a:0\nadmin2:b:0\nuser:u:1\n"
MARKERS = "PWD_ADMIN\nPWD_USER\nPWD_FTP\n"


def idle_stub():
    return os.path.join(build_bin(), "frontgate_idle_stub")


def pids_running(program):
    """Every process whose executable is `program`."""
    found = []
    target = os.path.realpath(program)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == target:
                found.append(int(entry))
        except OSError:
            pass
    return found


def command_port_listener(port=51000):
    """The inode of the socket listening on 127.0.0.1:port, or None (from the
    kernel's table, so no connection is made)."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[1] == want and fields[3] == "0A":
                return fields[9]
    return None


def owns_command_port(pid):
    inode = command_port_listener()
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


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class GatewayTest(unittest.TestCase):
    """One installation and one web server per test class."""

    real_lineward = False
    relay_timeout_ms = None

    @classmethod
    def setUpClass(cls):
        cls.tree = InstallTree()
        replace = {"Datagate": idle_stub()}
        if not cls.real_lineward:
            replace["Lineward"] = idle_stub()
        cls.tree.install_programs(names=("Frontgate", "Datagate", "Lineward"), replace=replace)
        cls.write(("KVO", "cfg", "usr.cfg"), USERS)
        cls.write(("KVO", "cfg", "pwdchange.txt"), MARKERS)
        if cls.relay_timeout_ms:
            cls.write(("KVO", "cfg", "relay_timeout_ms"), "%d\n" % cls.relay_timeout_ms)
        cls.prepare()
        cls.web = WebServer(cls.tree).start()

    @classmethod
    def prepare(cls):
        """Hook: what a class puts into the tree before the server starts."""

    @classmethod
    def tearDownClass(cls):
        cls.web.stop()
        cls.tree.cleanup()

    @classmethod
    def write(cls, parts, text):
        with open(cls.tree.path(*parts), "w") as f:
            f.write(text)

    @classmethod
    def read(cls, *parts):
        with open(cls.tree.path(*parts), newline="") as f:
            return f.read()

    def post(self, body, **kw):
        """The reply's status, content type and body (text)."""
        status, headers, data = self.web.post("/cgi-bin/Frontgate", body, **kw)
        return status, headers.get("Content-Type", ""), data.decode("latin-1")

    def reply(self, body):
        status, _, text = self.post(body)
        self.assertEqual(status, 200, text)
        return text

    def assert_no_reply(self, body):
        # A responder that writes nothing leaves lighttpd to answer 500 itself.
        status, _, text = self.post(body)
        self.assertEqual(status, 500, text)

    def login(self, user="admin", password="a"):
        text = self.reply("ses=&CMD=lgin&usr=%s&knw=%s" % (user, password))
        self.assertTrue(text.startswith("ok\t"), text)
        return text.split("\t")[1]

    def logout(self, sid):
        self.assertEqual(self.reply("ses=%s&CMD=lgout" % sid), "ok\t")

    def lineward_pids(self):
        return pids_running(self.tree.program("Lineward"))


def main():
    unittest.main(verbosity=2)
