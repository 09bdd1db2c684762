"""An installation with Frontgate behind a real lighttpd, for the tests here.

Datagate is replaced by an idle program (lighttpd only needs it to start);
KVO/Lineward is an idle program with a version section unless a test asks
for the real one.
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from installtree import InstallTree, WebServer, build_bin  # noqa: E402
from link_rig import owns_listener, pids_of, wait_for, wait_for_free_port  # noqa: E402,F401

USERS = "# test users\nadmin:a:0\nadmin2:b:0\nuser:u:1\n"
MARKERS = "PWD_ADMIN\nPWD_USER\nPWD_FTP\n"


def idle_stub():
    return os.path.join(build_bin(), "frontgate_idle_stub")


class GatewayTest(unittest.TestCase):
    """One installation and one web server per test class."""

    real_lineward = False
    relay_timeout_ms = None
    clock_ahead = False  # Frontgate's wall clock can be moved ahead (set_clock_ahead)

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
        env = None
        if cls.clock_ahead:
            cls.clock_file = cls.tree.path("clock_ahead")
            env = {"LD_PRELOAD": os.path.join(build_bin(), "libwall_clock_ahead.so"),
                   "WALL_CLOCK_AHEAD_FILE": cls.clock_file,
                   # A sanitizer build's runtime then loads after the library: allow it.
                   "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                          "verify_asan_link_order=0"]))}
        cls.web = WebServer(cls.tree, env=env).start()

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

    def set_clock_ahead(self, seconds):
        with open(self.clock_file, "w") as f:
            f.write("%d\n" % seconds)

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
        return pids_of(self.tree.program("Lineward"))


def main():
    unittest.main(verbosity=2)
