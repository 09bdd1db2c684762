"""The first-generation device file round trip: a filled device 0 exported by
the real Emittra (-w) through the installed device template, imported by the
real Ingestra (-i) into a fresh database and committed, gives every value of
the nodes the import writes back.

What the template cannot carry is set in the source to what comes back: the
schema version it writes (v1.02.00), the blink codes (the import keeps those
of the default-value database) and the masks (numbers whose bits the file
splits; three bits for a flag mask, four and six for the seeded ones)."""
import os
import shutil
import sqlite3
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "ingestra"))
from ingestra_env import IngestraEnv, build_bin  # noqa: E402

EMITTRA = os.path.realpath(os.path.join(build_bin(), "Emittra"))
TEMPLATE = os.path.join(ROOT, "installation", "cfg", "device_config_template.xml")

# Keys whose values stay as the defaults give them.
KEPT = ("blinkCode", "devicePresent", "deviceType")
KEPT_OF_NODE = {"/communication/ethernetInterfaces": ("id",), "/communication/serial": ("id",)}
# Masks by node: key -> number of bits the file carries.
MASKS = {
    "/devices/buttons": {"acknowledgeMask": 3, "resetMask": 3},
    "/devices/functionInputs": {"acknowledgeMask": 3, "resetMask": 3},
    "/devices/reportingChannels": {"collectiveReportGroupMask": 3},
    "/devices/functionRelays": {"collectiveReportMask": 3, "functionInputMask": 4,
                                "buttonControlledMask": 6},
}
# The nodes a device-0 import writes.
NOT_IMPORTED = ("/auth/groups", "/auth/hash", "/protocols/snmpv3Hash")

COMMITTED = ("SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d "
             "JOIN nodes n USING (nodeId) WHERE d.transactionLock IN (0, 7)")


@unittest.skipUnless(os.path.exists(EMITTRA), "Emittra is not built")
class DeviceFileRoundTrip(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv(config_rows=False)

    def tearDown(self):
        self.env.cleanup()

    def fill_source(self, source):
        """Every entry of the system and device 0, each value of its own."""
        r = self.env.run("-c", source, "-f", "SYSTEM", "-f", "0")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Two more objects of each IEC list beside the template entry.
        self.env.sql("""
INSERT INTO dataItems SELECT d.nodeId, e.i, d.key, d.value, d.type, 0
  FROM dataItems d JOIN nodes n USING (nodeId), (SELECT 1 AS i UNION SELECT 2) e
  WHERE n.nodePath LIKE '/protocols/IEC60870_%Objects' AND d.listIndex = 0;
""", source)
        rows = self.env.rows("SELECT d.rowid, n.nodePath, d.listIndex, d.key FROM dataItems d "
                             "JOIN nodes n USING (nodeId)", path=source)
        updates = []
        for rowid, node, index, key in rows:
            if key in KEPT or key in KEPT_OF_NODE.get(node, ()) or node in NOT_IMPORTED:
                continue
            bits = MASKS.get(node, {}).get(key)
            if bits:
                value = str((rowid * 5 + index) % (1 << bits))
            elif key == "channel":
                value = "53"  # device 1, channel 5
            elif key == "importedFromSchemaVersion":
                value = "v1.02.00"
            else:
                value = "%s %d:%s" % (node.rsplit("/", 1)[1], index, key)
            updates.append((value, rowid))
        # Markup, a backslash in a label, a line break, non-ASCII text.
        db = sqlite3.connect(source)
        db.executemany("UPDATE dataItems SET value = ? WHERE rowid = ?", updates)
        db.execute("UPDATE dataItems SET value = 'Pump <1> & \"2\"\\Failure' WHERE key = 'label' "
                   "AND listIndex = 3 AND nodeId = (SELECT nodeId FROM nodes "
                   "WHERE nodePath = '/devices/reportingChannels')")
        db.execute("UPDATE dataItems SET value = 'Zone ÄÖü' WHERE key = 'deviceName'")
        db.commit()
        db.close()

    def test_every_value_comes_back(self):
        source = self.env.path("source.db")
        shutil.copy(self.env.config, source)
        self.fill_source(source)

        out = self.env.path("device.xml")
        r = subprocess.run([EMITTRA, "-c", source, "-t", TEMPLATE, "-w", "0", out], cwd=self.env.base,
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

        r = self.env.run("-p", "11", "-i", "0", "0", out, "--commit")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("populate took ", r.stdout)

        expected = {(n, i, k): v for n, i, k, v in self.env.rows(COMMITTED, path=source)
                    if n not in NOT_IMPORTED}
        got = {(n, i, k): v for n, i, k, v in self.env.rows(COMMITTED)}
        self.assertGreater(len(expected), 1000)
        for row in sorted(set(expected) | set(got)):
            with self.subTest(row=row):
                self.assertEqual(got.get(row), expected.get(row))
        self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE transactionLock <> 0"),
                         [(0,)])

    def test_the_template_objects_stay_through_export_import_and_export(self):
        # A fresh tree holds only the template entry of each object list;
        # the file carries it, the import skips it, the next export has it.
        self.assertEqual(self.env.run("-f", "SYSTEM", "-f", "0").returncode, 0)
        objects = ('<iecObjekt id="0" channelNr="0" channelTyp="0">',
                   '<clientIecObjekt id="1000000" channelNr="0" channelTyp="0">')
        for turn in ("first", "second"):
            with self.subTest(export=turn):
                out = self.env.path(turn + ".xml")
                r = subprocess.run([EMITTRA, "-c", self.env.config, "-t", TEMPLATE, "-w", "0", out],
                                   cwd=self.env.base, capture_output=True, text=True, timeout=120)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                text = self.env.read(turn + ".xml").decode()
                self.assertEqual([text.count(o) for o in objects], [1, 1])
                r = self.env.run("-p", "11", "-i", "0", "0", out, "--commit")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(self.env.rows(
                    "SELECT n.nodePath, d.listIndex, count(*), max(CASE d.key WHEN 'id' THEN d.value END) "
                    "FROM dataItems d JOIN nodes n USING (nodeId) WHERE n.nodePath LIKE "
                    "'/protocols/IEC60870_%Objects' GROUP BY n.nodePath, d.listIndex ORDER BY 1"),
                    [("/protocols/IEC60870_clientObjects", 0, 17, "1000000"),
                     ("/protocols/IEC60870_serverObjects", 0, 17, "0")])


if __name__ == "__main__":
    unittest.main()
