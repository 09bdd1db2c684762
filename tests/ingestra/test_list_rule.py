"""Which list indexes a node holds is one rule, and Datagate and the
node-format import keep it alike: an entry outside it is refused, naming the
node and list index, with nothing of the request or file written; an entry
inside it is written. The real Datagate and Ingestra on real database files
of the installation's node tree."""
import unittest

from ingestra_env import IngestraEnv, node_format

EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock, value"
DEVICES = "only device indices 0-3 allowed"

# node path, key, list index, the rule's refusal (None: the node holds it).
CASES = (
    ("/devices/reportingChannels", "label", 191, None),
    ("/devices/reportingChannels", "label", 192, DEVICES),
    ("/devices/reportingChannels", "label", 99999, DEVICES),
    ("/devices/reportingChannels", "label", -1, DEVICES),
    ("/devices/deviceConfigurations", "deviceName", 3, None),
    ("/devices/deviceConfigurations", "deviceName", 4, DEVICES),
    ("/system/hornControl", "hornInternal", 1, None),
    ("/system/hornControl", "hornInternal", 2, "only list indices 0-1 allowed"),
    ("/system/time", "timeZone", 5, "only list index 0 allowed"),
    ("/system/time", "timeZone", -3, "only list index 0 allowed"),
    ("/communication/watchdog", "timeout", 1, "only list index 0 allowed"),
    ("/protocols/IEC60870_serverObjects", "ioa", 2047, None),
    ("/protocols/IEC60870_serverObjects", "ioa", 2048, "only list indices 0-2047 allowed"),
    ("/auth/groups", "permissions", 2048, "only list indices 0-2047 allowed"),
)


class ListRule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = IngestraEnv()

    @classmethod
    def tearDownClass(cls):
        cls.env.cleanup()

    def tearDown(self):
        self.assertEqual(self.env.run("--revert").returncode, 0)

    def pending(self, path, index, key):
        return self.env.value(path, index, key, lock=1)

    def test_datagate_and_the_import_keep_the_rule(self):
        before = self.env.rows(EVERY_ROW)
        for path, key, index, refusal in CASES:
            name = path.rsplit("/", 1)[1]
            # Entry 0, which every node holds, comes first: it is not written either.
            entries = {0: {key: "first"}, index: {key: "new"}}
            failure = None if refusal is None else "list index %d of %s: %s" % (index, path, refusal)
            with self.subTest(path=path, index=index, by="Datagate"):
                reply = self.env.datagate("setDataByNodePath", nodePath=path, data=[
                    {"listIndex": i, "data": d} for i, d in entries.items()])
                if failure:
                    self.assertEqual(reply, {"error": {"err_code": "SYSTEM_ERROR002", "err_msg": failure}})
                    self.assertEqual(self.env.rows(EVERY_ROW), before)
                else:
                    self.assertEqual(reply, {"action": "setDataByNodePath", "status": "ok"})
                    self.assertEqual(self.pending(path, index, key), "new")
            self.env.run("--revert")
            with self.subTest(path=path, index=index, by="node-format import"):
                r = self.env.run("-p", "11", "-i", "ALL", "ALL",
                                 self.env.write("entry.xml", node_format([(name, path, entries)])))
                if failure:
                    self.assertEqual((r.returncode, r.stderr), (255, "exception: %s\n" % failure))
                    self.assertEqual(self.env.rows(EVERY_ROW), before)
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(self.pending(path, index, key), "new")
            self.env.run("--revert")

    def test_datagate_writes_no_entry_on_a_branch_of_the_tree(self):
        before = self.env.rows(EVERY_ROW)
        reply = self.env.datagate("setDataByNodePath", nodePath="/devices",
                                  data=[{"listIndex": 0, "data": {"label": "x"}}])
        self.assertEqual(reply, {"error": {"err_code": "SYSTEM_ERROR002",
                                           "err_msg": "list index 0 of /devices: the node holds no entries"}})
        self.assertEqual(self.env.rows(EVERY_ROW), before)

    def test_an_import_that_would_leave_a_single_entry_node_empty_is_refused(self):
        before = self.env.rows(EVERY_ROW)
        for nodes in ([("time", "/system/time", {})],
                      [("time", "/system/time", {0: {"timeZone": "CET"}}), ("time", "/system/time", {})]):
            with self.subTest(nodes=nodes):
                r = self.env.run("-p", "11", "-i", "SYSTEM", "SYSTEM",
                                 self.env.write("empty.xml", node_format(nodes)), "--commit")
                self.assertEqual((r.returncode, r.stderr), (255, "exception: list index 0 of /system/time is "
                                                                 "missing: the node holds one entry, at list index 0\n"))
                self.assertEqual(self.env.rows(EVERY_ROW), before)


if __name__ == "__main__":
    unittest.main()
