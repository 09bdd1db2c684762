"""A single-entry node keeps its entry 0, and no export succeeds with what its
import refuses: the real Datagate refuses to delete such a node, with every
row as before; a store without the entry (written by hand, or before the
rule, holding it at another list index) makes every export of the real
Emittra fail naming the node and write no file, where -x ALL and -x SYSTEM
once wrote a backup that the real Ingestra refuses; an entry 0 without a key
that the device file reads is named with its list index and key."""
import shutil
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import IngestraEnv

SINGLE_ENTRY = (
    "/configData", "/system/time", "/system/labelConf", "/system/alarmSequence",
    "/communication/ethernetServices", "/communication/firewall", "/communication/watchdog",
    "/protocols/modbus", "/protocols/IEC61850", "/protocols/IEC60870_clientLinksGeneral",
)
EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock, value"
EXPORTS = (("-x", "ALL", "out.xml"), ("-x", "SYSTEM", "out.xml"), ("-w", "0", "out.xml"), ("-p", "out.pcf"),
           ("-z", "out.7z"))
EARLIER = b"the file of an earlier export"
RULE = "the node holds one entry, at list index 0"


def of_node(path):
    return "(SELECT nodeId FROM nodes WHERE nodePath = '%s')" % path


class SingleEntryNodes(EmittraTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.env.pristine = cls.env.path("pristine.db")
        shutil.copy(cls.env.config, cls.env.pristine)

    def setUp(self):
        shutil.copy(self.env.pristine, self.env.config)

    def assert_exports_fail(self, failure, exports=EXPORTS):
        for export in exports:
            self.env.write(export[-1], EARLIER)
            r = self.env.export(*export)
            self.assertEqual((r.returncode, r.stderr), (255, "error in database: %s\n" % failure), export)
            self.assertEqual(self.env.read(export[-1]), EARLIER, export)

    def test_datagate_refuses_to_delete_a_single_entry_node(self):
        before = self.env.rows(EVERY_ROW)
        for path in SINGLE_ENTRY:
            with self.subTest(path=path):
                self.assertEqual(self.env.datagate("deleteDataByNodePath", nodePath=path), {"error": {
                    "err_code": "SYSTEM_ERROR002",
                    "err_msg": "deleting %s would leave it without list index 0: %s" % (path, RULE)}})
                self.assertEqual(self.env.datagate("commit"), {"action": "commit", "status": "ok"})
                self.assertEqual(self.env.rows(EVERY_ROW), before)
        # A node of more entries may go, as before.
        self.assertEqual(self.env.datagate("deleteDataByNodePath", nodePath="/system/hornControl"),
                         {"action": "deleteDataByNodePath", "status": "ok"})
        self.assertEqual(self.env.datagate("startTransaction"),
                         {"action": "startTransaction/revert", "status": "ok"})
        self.assertEqual(self.env.rows(EVERY_ROW), before)

    def test_a_store_without_entry_zero_exports_nothing(self):
        # deleted, or kept only at another list index by a program before the rule
        for change in ("DELETE FROM dataItems WHERE nodeId = %s",
                       "UPDATE dataItems SET listIndex = 3 WHERE nodeId = %s"):
            for path in SINGLE_ENTRY:
                with self.subTest(path=path, change=change.split()[0]):
                    self.setUp()
                    self.env.sql(change % of_node(path))
                    self.assert_exports_fail("list index 0 of %s is missing: %s" % (path, RULE))

    def test_an_entry_zero_without_a_key_the_device_file_reads_is_named(self):
        # A store of the time as a delete and a write of one key left it before the rule.
        self.env.sql("DELETE FROM dataItems WHERE nodeId = %s; INSERT INTO dataItems SELECT %s, 0, "
                     "'timeZone', 'X', 'string', 0" % (of_node("/system/time"), of_node("/system/time")))
        self.assert_exports_fail("list index 0 of /system/time lacks the key timeSource: the device file reads "
                                 "it at list index 0", [e for e in EXPORTS if e[0] != "-x"])
        # The node-format backup holds what is stored, and its import takes it back.
        r = self.env.export("-x", "ALL", "all.xml")
        self.assertEqual(r.returncode, 0, r.stderr)
        reader = IngestraEnv()
        try:
            r = reader.run("-p", "11", "-i", "ALL", "ALL", self.env.path("all.xml"), "--commit")
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(reader.value("/system/time", 0, "timeZone"), "X")
        finally:
            reader.cleanup()


if __name__ == "__main__":
    unittest.main()
