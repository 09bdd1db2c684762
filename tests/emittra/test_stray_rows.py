"""A stored row at a list index its node cannot hold (written by hand, or by
an older program) is left out of every export and named in one line on
standard output, so that what the real Emittra writes the real Ingestra
takes back; a device outside 0 to 3 writes no file at all."""
import os
import shutil

from emittra_env import EmittraTestCase
import unittest

# node path, list index, key, the rule the row breaks.
STRAYS = (
    ("/devices/reportingChannels", 192, "label", "only device indices 0-3 allowed"),
    ("/devices/deviceConfigurations", -1, "deviceName", "only device indices 0-3 allowed"),
    ("/system/hornControl", 2, "hornInternal", "only list indices 0-1 allowed"),
    ("/system/time", 5, "timeZone", "only list index 0 allowed"),
    ("/system/logicFormulas", 32, "formula", "only list indices 0-31 allowed"),
    ("/protocols/IEC60870_serverObjects", 2048, "ioa", "only list indices 0-2047 allowed"),
)
COMMITTED = ("SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d JOIN nodes n USING (nodeId) "
             "WHERE d.transactionLock IN (0, 7) ORDER BY 1, 2, 3")


class StrayRows(EmittraTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.env.pristine = cls.env.path("pristine.db")
        shutil.copy(cls.env.config, cls.env.pristine)
        # The 32 logic formulas of the defaults, each its own, so that the stray one is the 33rd.
        cls.env.sql("UPDATE dataItems SET value = 'f' || listIndex WHERE nodeId = "
                    "(SELECT nodeId FROM nodes WHERE nodePath = '/system/logicFormulas')")
        for path, index, key, _ in STRAYS:
            cls.env.sql("INSERT INTO dataItems SELECT nodeId, %d, '%s', 'stray', 'string', 0 FROM nodes "
                        "WHERE nodePath = '%s'" % (index, key, path))

    def left_out(self, stdout):
        return sorted(line for line in stdout.splitlines() if line.startswith("Left out "))

    def test_export_all_leaves_out_each_stray_row_and_imports_back(self):
        r = self.env.export("-x", "ALL", "all.xml")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.left_out(r.stdout), sorted(
            "Left out %s[%d].%s: %s" % stray for stray in STRAYS))
        self.assertNotIn(b"stray", self.env.read("all.xml"))

        # Into a database without rows the file gives every row but the strays.
        target = self.env.path("target.db")
        shutil.copy(self.env.pristine, target)
        self.env.sql("DELETE FROM dataItems", target)
        r = self.env.run("-c", target, "-p", "11", "-i", "ALL", "ALL", self.env.path("all.xml"), "--commit")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.rows(COMMITTED, path=target),
                         [row for row in self.env.rows(COMMITTED) if row[3] != "stray"])

    def test_the_device_file_leaves_out_the_stray_object_and_formula(self):
        r = self.env.export("-w", "0", "device.xml")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.left_out(r.stdout), [
            "Left out /protocols/IEC60870_serverObjects[2048].ioa: only list indices 0-2047 allowed",
            "Left out /system/logicFormulas[32].formula: only list indices 0-31 allowed"])
        self.assertIn(b"f31", self.env.read("device.xml"))
        self.assertNotIn(b"stray", self.env.read("device.xml"))

    def test_a_device_outside_the_four_writes_no_file(self):
        for args in (("-x", "4"), ("-x", "9"), ("-x", "-1"), ("-w", "4"), ("-w", "-1")):
            with self.subTest(args=args):
                r = self.env.export(*args, "outside.xml")
                self.assertEqual((r.returncode, r.stderr), (255, "exception: only device indices 0-3 allowed\n"))
                self.assertFalse(os.path.exists(self.env.path("outside.xml")))
                self.assertFalse(os.path.exists(self.env.path("outside.xml.partial")))


if __name__ == "__main__":
    unittest.main()
