"""The road a user takes with a signal list: the workbook uploaded through
Frontgate behind a real lighttpd lands in KVO/tmp/fileupload.tmp, Sheetmorph
merges it into the device templates, and Ingestra -i imports a merged device
file: the values of the signal list arrive as pending rows. The import step
is skipped while the build holds no Ingestra."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "frontgate"))
sys.path.insert(0, HERE)
from gateway_fixture import GatewayTest, build_bin  # noqa: E402
from test_merge_end_to_end import DEVICE_FILES, MAKE_WORKBOOK, SIGNAL_LIST, TEMPLATES  # noqa: E402
from test_merged_import import build_database  # noqa: E402


class UploadRoad(GatewayTest):
    @classmethod
    def prepare(cls):
        cls.tree.install_programs(["Sheetmorph", "Ingestra"])
        os.makedirs(os.path.join(cls.tree.tmp, "impExcel"))
        for name in DEVICE_FILES:
            shutil.copy(os.path.join(TEMPLATES, name), cls.tree.cfg)
        build_database(os.path.join(cls.tree.cfg, "ZelConfigDefaultValues.db"))
        shutil.copy(os.path.join(cls.tree.cfg, "ZelConfigDefaultValues.db"),
                    os.path.join(cls.tree.cfg, "ZelConfig.db"))
        cls.files = tempfile.mkdtemp(prefix="signal_list_")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.files, ignore_errors=True)
        super().tearDownClass()

    def upload(self, sid, path):
        reply = subprocess.run(
            ["curl", "-s", "-S", "-F", "session=ses=%s" % sid,
             "-F", "SERVER_CID=@%s;filename=signal_list.xls" % path,
             "http://127.0.0.1:%d/cgi-bin/Frontgate" % self.web.port],
            check=True, capture_output=True).stdout
        return reply.decode("latin-1")

    def test_upload_merge_and_import(self):
        workbook = os.path.join(self.files, "signal_list.xls")
        subprocess.run(["/usr/bin/python3", MAKE_WORKBOOK, workbook], input=json.dumps(SIGNAL_LIST),
                       text=True, check=True)
        sid = self.login()
        self.assertEqual(self.upload(sid, workbook), "ok\t'fileImportOk'")
        with open(workbook, "rb") as f, open(os.path.join(self.tree.tmp, "fileupload.tmp"), "rb") as g:
            self.assertEqual(f.read(), g.read())

        result = subprocess.run([self.tree.program("Sheetmorph")], capture_output=True, text=True,
                                timeout=60)
        self.assertTrue(result.stdout.endswith("RetVal=0"), result.stdout)
        merged = os.path.join("KVO", "tmp", "impExcel", "device.xml")
        root = ET.parse(os.path.join(self.tree.base, merged)).getroot()
        self.assertEqual(root.find(".//report[@reportId='1']/labelname[@labelnameId='1']").text,
                         "Pumpe & Motor <1>")

        if not os.path.exists(os.path.join(build_bin(), "Ingestra")):
            self.skipTest("Ingestra is not built: the import is left out")
        imported = subprocess.run([self.tree.program("Ingestra"), "-p", "11", "-i", "0", "0", merged],
                                  cwd=self.tree.base, capture_output=True, text=True, timeout=120)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        con = sqlite3.connect(os.path.join(self.tree.cfg, "ZelConfig.db"))
        try:
            rows = dict(con.execute(
                "SELECT n.nodePath || '[' || d.listIndex || '].' || d.key, d.value FROM dataItems d"
                " JOIN nodes n ON n.nodeId = d.nodeId WHERE d.transactionLock = 1").fetchall())
        finally:
            con.close()
        for path, value in [("/devices/reportingChannels[0].label", "Pumpe & Motor <1>\\Störung &x;"),
                            ("/devices/reportingChannels[0].delayTime", "32813"),
                            ("/devices/relayCards[0].input", "42"),
                            ("/system/logicFormulas[2].formula", "5|1|3"),
                            ("/protocols/IEC60870_serverObjects[0].id", "1001"),
                            ("/protocols/IEC60870_serverObjects[0].ioa", "66051"),
                            ("/protocols/IEC60870_clientObjects[0].id", "1001001")]:
            self.assertEqual(rows.get(path), value, path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
