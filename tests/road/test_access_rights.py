"""The installed access rights as the real programs apply them: a user and an
administrator log in at Frontgate (which publishes their permissions 1 and
11 in the session table) and call Datagate through lighttpd."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
from installed_tree import Datagate, Frontgate, WebServer, install_tree  # noqa: E402
from road_support import require_programs, lineward_pids  # noqa: E402

CHANNELS = "/devices/reportingChannels"


def error_code(call, *args, **keys):
    try:
        call(*args, **keys)
    except RuntimeError as e:
        text = str(e)
        return text[text.index("'err_code': '") + 13:].split("'")[0]
    return None


class AccessRights(unittest.TestCase):
    def setUp(self):
        require_programs(self, "Frontgate", "Datagate")
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = install_tree(os.path.join(self.tmp.name, "B"))

    def tearDown(self):
        self.tmp.cleanup()

    def test_users_read_administrators_write_hashes_stay_with_administrators(self):
        with WebServer(self.tree) as web:
            admin_gate = Frontgate(web)
            admin = Datagate(web, admin_gate.login("admin", self.tree.passwords["admin"]))
            admin.call("fillDBWithDeviceDefaults", device=0)
            self.assertTrue(all(g["writable"] for g in admin.call("getDataByNodePath", nodePath=CHANNELS)))
            self.assertEqual(admin.call("getDataByNodePath", nodePath="/auth/hash"), [])
            admin.call("setDataByNodePath", nodePath="/auth/hash",
                       data=[{"listIndex": 0, "data": {"user": "service"}}])
            # mask 4: no permission set that Frontgate issues may empty the database
            self.assertEqual(error_code(admin.call, "emptyDBComplete"), "SESSION_ERROR002")
            admin.call("revert")
            self.assertEqual(admin_gate.command("lgout"), "ok\t")

            user_gate = Frontgate(web)
            user = Datagate(web, user_gate.login("user", self.tree.passwords["user"]))
            with open(os.path.join(self.tree.tmp, "cgiSessionTable")) as f:
                self.assertTrue(f.read().rstrip("\n").endswith(":3:1"))
            groups = user.call("getDataByNodePath", nodePath=CHANNELS)
            self.assertEqual(len(groups), 48)
            self.assertFalse(any(g["writable"] for g in groups))
            self.assertIn("reportActive", user.call("getTypesByNodePath", nodePath=CHANNELS))
            # writing actions are not in a user's permissions at all (002);
            # the hash nodes refuse even reading to a user (003)
            cases = [
                ("write a channel", "setDataByNodePath",
                 {"nodePath": CHANNELS, "data": [{"listIndex": 0, "data": {"delayTime": "5"}}]}, "SESSION_ERROR002"),
                ("delete a node", "deleteDataByNodePath", {"nodePath": CHANNELS}, "SESSION_ERROR002"),
                ("commit", "commit", {}, "SESSION_ERROR002"),
                ("fill device defaults", "fillDBWithDeviceDefaults", {"device": 1}, "SESSION_ERROR002"),
                ("factory reset", "factoryReset", {}, "SESSION_ERROR002"),
                ("read the password hashes", "getDataByNodePath", {"nodePath": "/auth/hash"}, "SESSION_ERROR003"),
                ("types of the SNMPv3 keys", "getTypesByNodePath", {"nodePath": "/protocols/snmpv3Hash"},
                 "SESSION_ERROR003"),
            ]
            for label, action, keys, expected in cases:
                with self.subTest(label):
                    self.assertEqual(error_code(user.call, action, **keys), expected)
            self.assertEqual(user_gate.command("lgout"), "ok\t")
        self.assertEqual(lineward_pids(self.tree), [])


if __name__ == "__main__":
    unittest.main()
