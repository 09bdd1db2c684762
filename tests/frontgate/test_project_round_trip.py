"""A project's way out of one installation and into another through the web
server, with the real programs: Emittra packs the project (expZipPro), the
browser downloads it (getFile), a fresh installation takes it as an upload
that Ingestra checks, and imports the parts its summary names (impConf).
Every committed value arrives. The test is skipped (exit 77) while the build
has no Ingestra or Emittra."""
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "installation"))
from installed_tree import Datagate, Frontgate, WebServer, build_bin, install_tree  # noqa: E402

SKIP = 77
CHANNELS = "/devices/reportingChannels"

COMMITTED = """SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d
               JOIN nodes n ON n.nodeId = d.nodeId WHERE d.transactionLock = 0"""


def committed(tree):
    with sqlite3.connect(tree.path("KVO", "cfg", "ZelConfig.db")) as db:
        return sorted(db.execute(COMMITTED).fetchall())


class ProjectRoundTrip(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roundtrip_")

    def tearDown(self):
        self.tmp.cleanup()

    def tree(self, name):
        return install_tree(os.path.join(self.tmp.name, name))

    def test_export_download_upload_check_import(self):
        source, target = self.tree("source"), self.tree("target")
        with WebServer(source) as web:
            gate = Frontgate(web)
            sid = gate.login("admin", source.passwords["admin"])
            data = Datagate(web, sid)
            data.call("fillDBWithSystemDefaults")
            for device in (0, 1):
                data.call("fillDBWithDeviceDefaults", device=device)
            data.call("setDataByNodePath", nodePath=CHANNELS,
                      data=[{"listIndex": 5, "data": {"delayTime": "1234"}}])
            # Device 1 is no master: its type lacks the master bit, as the import would make it.
            data.call("setDataByNodePath", nodePath="/devices/deviceConfigurations",
                      data=[{"listIndex": 1, "data": {"deviceType": "102"}}])
            data.call("setDataByNodePath", nodePath="/configData",
                      data=[{"listIndex": 0, "data": {"configName": "Hall & <North>"}}])
            data.call("commit")
            self.assertEqual(gate.command("expZipPro"), "ok\t")
            status, headers, project = web.post("/cgi-bin/Frontgate", "ses=%s&CMD=getFile&f=exp" % sid)
            self.assertEqual((status, headers["Content-Type"]), (200, "application/x-zip-compressed"))
            self.assertEqual(gate.command("lgout"), "ok\t")
        exported = committed(source)
        self.assertIn(("/devices/reportingChannels", 5, "delayTime", "1234"), exported)

        upload = os.path.join(self.tmp.name, "KVOSystem.pcf")
        with open(upload, "wb") as f:
            f.write(project)
        with WebServer(target) as web:
            gate = Frontgate(web)
            sid = gate.login("admin", target.passwords["admin"])
            reply = subprocess.run(
                ["curl", "-s", "-S", "-F", "session=ses=" + sid,
                 "-F", "IMPORT_PCF=@%s;filename=KVOSystem.pcf" % upload,
                 "http://127.0.0.1:%d/cgi-bin/Frontgate" % web.port],
                check=True, capture_output=True).stdout
            summary = json.loads(reply)
            self.assertEqual(summary["version"], "v4")
            self.assertEqual(summary.get("system"), 1)
            devices = [d["nr"] for d in summary["devices"]]
            self.assertEqual(devices, [0, 1])
            parts = ["sys"] + ["dev=%d>%do" % (nr, nr) for nr in devices]
            self.assertEqual(gate.command("impConf", ";".join(parts)), "'fileImportOk'")
            self.assertEqual(gate.command("lgout"), "ok\t")
        self.assertEqual(committed(target), exported)


if __name__ == "__main__":
    bin_dir = build_bin()
    if not all(os.access(os.path.join(bin_dir, p), os.X_OK) for p in ("Ingestra", "Emittra")):
        print("skipped: the build has no Ingestra or Emittra yet")
        sys.exit(SKIP)
    unittest.main()
