"""A web server stopped and started again on the same installation: the
first server's Frontgate may still be ending when a user logs in through
the second. Held stopped until then, it ends afterwards, and the new
session must stay admitted by Datagate."""
import os
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from installed_tree import Datagate, Frontgate, WebServer, install_tree  # noqa: E402
from link_rig import pids_of, wait_for  # noqa: E402


class SecondServerOnOneTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="restart_web_")
        cls.tree = install_tree(os.path.join(cls.tmp.name, "B"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def frontgates(self):
        return pids_of(self.tree.program("Frontgate"))

    def test_a_late_ending_frontgate_leaves_the_new_session(self):
        for logged_out in (True, False):
            with self.subTest(first_session_logged_out=logged_out):
                with WebServer(self.tree) as web:
                    first = Frontgate(web)
                    Datagate(web, first.login("admin", self.tree.passwords["admin"])).call("getNodeList")
                    if logged_out:
                        first.command("lgout")
                    [old] = self.frontgates()
                    # Its end (on the stop's SIGTERM) comes after the next login.
                    os.kill(old, signal.SIGSTOP)
                try:
                    with WebServer(self.tree) as web:
                        second = Frontgate(web)
                        data = Datagate(web, second.login("admin", self.tree.passwords["admin"]))
                        data.call("getNodeList")
                        os.kill(old, signal.SIGCONT)
                        os.kill(old, signal.SIGTERM)
                        wait_for(lambda: old not in self.frontgates(), 30, "the first Frontgate to end")
                        data.call("getNodeList")  # raises on SESSION_ERROR002
                        with open(os.path.join(self.tree.tmp, "cgiSessionTable")) as f:
                            self.assertEqual(f.read(), second.sid + ":7:11\n")
                        second.command("lgout")
                finally:
                    if old in self.frontgates():
                        os.kill(old, signal.SIGKILL)


if __name__ == "__main__":
    unittest.main()
