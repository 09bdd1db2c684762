"""The merged device files are first-generation files that Ingestra imports:
the signal list of test_merge_end_to_end, merged by Sheetmorph, imported
with `Ingestra -i` into a configuration database built from the
installation's default values, arrives as pending rows. Skipped while the
build holds no Ingestra."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, HERE)
from installtree import InstallTree, build_bin  # noqa: E402
from test_merge_end_to_end import DEVICE_FILES, MAKE_WORKBOOK, SIGNAL_LIST, TEMPLATES  # noqa: E402


def build_database(path):
    con = sqlite3.connect(path)
    for name in ("configdb/schema.sql", "installation/default_values.sql"):
        with open(os.path.join(ROOT, name)) as f:
            con.executescript(f.read())
    con.commit()
    con.close()


@unittest.skipUnless(os.path.exists(os.path.join(build_bin(), "Ingestra")), "Ingestra is not built")
class MergedImport(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree()
        self.addCleanup(self.tree.cleanup)
        self.tree.install_programs(["Sheetmorph", "Ingestra"])
        os.makedirs(os.path.join(self.tree.tmp, "impExcel"))
        for name in DEVICE_FILES:
            shutil.copy(os.path.join(TEMPLATES, name), self.tree.cfg)
        build_database(os.path.join(self.tree.cfg, "ZelConfigDefaultValues.db"))
        shutil.copy(os.path.join(self.tree.cfg, "ZelConfigDefaultValues.db"),
                    os.path.join(self.tree.cfg, "ZelConfig.db"))

    def ingestra(self, *arguments):
        return subprocess.run([self.tree.program("Ingestra"), *arguments], cwd=self.tree.base,
                              capture_output=True, text=True, timeout=120)

    def pending(self, node, index, key):
        con = sqlite3.connect(os.path.join(self.tree.cfg, "ZelConfig.db"))
        try:
            rows = con.execute(
                "SELECT d.value FROM dataItems d JOIN nodes n ON n.nodeId = d.nodeId"
                " WHERE n.nodePath = ? AND d.listIndex = ? AND d.key = ? AND d.transactionLock = 1",
                (node, index, key)).fetchall()
        finally:
            con.close()
        return rows[0][0] if len(rows) == 1 else rows

    def test_the_templates_import_as_shipped(self):
        for device, name in enumerate(DEVICE_FILES):
            result = self.ingestra("-p", "11", "-i", str(device), str(device), os.path.join("KVO", "cfg", name))
            self.assertEqual(result.returncode, 0, name + ": " + result.stderr)

    def test_the_signal_list_arrives_as_pending_rows(self):
        upload = os.path.join(self.tree.tmp, "fileupload.tmp")
        subprocess.run(["/usr/bin/python3", MAKE_WORKBOOK, upload], input=json.dumps(SIGNAL_LIST),
                       text=True, check=True)
        result = subprocess.run([self.tree.program("Sheetmorph")], capture_output=True, text=True,
                                timeout=60)
        self.assertTrue(result.stdout.endswith("RetVal=0"), result.stdout)
        for device, name in ((0, "device.xml"), (2, "device2.xml")):
            result = self.ingestra("-p", "11", "-i", str(device), str(device),
                                   os.path.join("KVO", "tmp", "impExcel", name))
            self.assertEqual(result.returncode, 0, name + ": " + result.stderr)

        channels = "/devices/reportingChannels"
        for index, key, value in [
                (0, "label", "Pumpe & Motor <1>\\Störung &x;"), (0, "reportingType", "1"),
                (0, "debounceTime", "1000"), (0, "delayTime", "32813"), (0, "delayOnEdge", "3"),
                (0, "collectiveReportGroupMask", "2"), (0, "source", "2"), (0, "reportActive", "1"),
                (2 * 48 + 2, "label", "Lüfter"), (2 * 48 + 2, "delayTime", "500")]:
            self.assertEqual(self.pending(channels, index, key), value, (index, key))
        self.assertEqual(self.pending("/devices/relayCards", 0, "input"), "42")
        self.assertEqual(self.pending("/devices/relayCards", 0, "wipeTime"), "250")
        self.assertEqual(self.pending("/system/logicFormulas", 2, "formula"), "5|1|3")
        objects = "/protocols/IEC60870_serverObjects"
        for index, values in enumerate([
                {"id": "1001", "channelNr": "1", "channelType": "1", "asdu": "258", "ioa": "66051",
                 "type": "30", "linkUse": "5", "blocked": "15"},
                {"id": "1099", "channelNr": "99", "asdu": "9", "ioa": "70000"},
                {"id": "25009", "channelNr": "9", "channelType": "25", "asdu": "3"}]):
            for key, value in values.items():
                self.assertEqual(self.pending(objects, index, key), value, (index, key))
        client = "/protocols/IEC60870_clientObjects"
        self.assertEqual(self.pending(client, 0, "id"), "1001001")
        self.assertEqual(self.pending(client, 0, "linkUse"), "5")


if __name__ == "__main__":
    unittest.main()
