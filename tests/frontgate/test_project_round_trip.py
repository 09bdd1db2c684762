"""A project's way out of one installation and into another through the web
server, with the real programs: Emittra packs the project (expZipPro), the
browser downloads it (getFile), a fresh installation takes it as an upload
that Ingestra checks, and imports the parts its summary names (impConf).
Every committed value arrives. The test is skipped (exit 77) while the build
has no Ingestra or Emittra."""
import json
import os
import sqlite3
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "installation"))
from installed_tree import Datagate, Frontgate, WebServer, build_bin, install_tree  # noqa: E402

SKIP = 77
CHANNELS = "/devices/reportingChannels"

COMMITTED = """SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d
               JOIN nodes n ON n.nodeId = d.nodeId WHERE d.transactionLock = 0"""
EVERY_ROW = "SELECT * FROM dataItems"


def too_open(tree, *names):
    """What holds configuration in KVO/tmp and is more open than the
    configuration database: folders past 0750, files past 0640."""
    found = []
    for name in names:
        top = tree.path("KVO", "tmp", name)
        paths = [top] + [os.path.join(folder, entry) for folder, dirs, files in os.walk(top)
                         for entry in dirs + files]
        for path in paths:
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            if mode & ~(0o750 if os.path.isdir(path) else 0o640):
                found.append((os.path.relpath(path, tree.path("KVO", "tmp")), oct(mode)))
    return found


def committed(tree, query=COMMITTED):
    with sqlite3.connect(tree.path("KVO", "cfg", "ZelConfig.db")) as db:
        return sorted(db.execute(query).fetchall())


class ProjectRoundTrip(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roundtrip_")

    def tearDown(self):
        self.tmp.cleanup()

    def tree(self, name):
        return install_tree(os.path.join(self.tmp.name, name))

    def export_project(self, source):
        """The project of `source`: two devices, a changed channel and a
        configuration name that needs escaping, exported and downloaded."""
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
            self.assertEqual(too_open(source, "expProject", "KVOSystem.pcf"), [])
            status, headers, project = web.post("/cgi-bin/Frontgate", "ses=%s&CMD=getFile&f=exp" % sid)
            self.assertEqual((status, headers["Content-Type"]), (200, "application/x-zip-compressed"))
            self.assertEqual(gate.command("lgout"), "ok\t")
        path = os.path.join(self.tmp.name, "KVOSystem.pcf")
        with open(path, "wb") as f:
            f.write(project)
        return path

    def upload(self, web, sid, path, name):
        return subprocess.run(
            ["curl", "-s", "-S", "-F", "session=ses=" + sid, "-F", "IMPORT_PCF=@%s;filename=%s" % (path, name),
             "http://127.0.0.1:%d/cgi-bin/Frontgate" % web.port],
            check=True, capture_output=True).stdout.decode("latin-1")

    def test_export_download_upload_check_import(self):
        source, target = self.tree("source"), self.tree("target")
        upload = self.export_project(source)
        exported = committed(source)
        self.assertIn(("/devices/reportingChannels", 5, "delayTime", "1234"), exported)
        with WebServer(target) as web:
            gate = Frontgate(web)
            sid = gate.login("admin", target.passwords["admin"])
            summary = json.loads(self.upload(web, sid, upload, "KVOSystem.pcf"))
            self.assertEqual(too_open(target, "impProject", "fileupload.tmp"), [])
            self.assertEqual(summary["version"], "v4")
            self.assertEqual(summary.get("system"), 1)
            devices = [d["nr"] for d in summary["devices"]]
            self.assertEqual(devices, [0, 1])
            parts = ["sys"] + ["dev=%d>%do" % (nr, nr) for nr in devices]
            self.assertEqual(gate.command("impConf", ";".join(parts)), "'fileImportOk'")
            self.assertEqual(gate.command("lgout"), "ok\t")
        self.assertEqual(committed(target), exported)

    def test_check_results_of_altered_projects(self):
        source, target = self.tree("source"), self.tree("target")
        project = self.export_project(source)
        with open(source.path("KVO", "cfg", "archive.pwd")) as f:
            password = f.readline().rstrip("\n")
        files = os.path.join(self.tmp.name, "files")
        subprocess.run(["7z", "e", "-y", "-p" + password, project, "-o" + files],
                       check=True, capture_output=True)
        names = sorted(os.listdir(files))
        self.assertIn("meta", names)
        types = {row[1]: int(row[3]) for row in committed(source)
                 if row[0] == "/devices/deviceConfigurations" and row[2] == "deviceType"}

        def pack(name, entries, key=password, change=None):
            out = os.path.join(self.tmp.name, name)
            work = tempfile.mkdtemp(dir=self.tmp.name)
            for entry in entries:
                with open(os.path.join(files, entry), "rb") as f:
                    data = f.read()
                if entry == change:
                    data += b" "
                with open(os.path.join(work, entry), "wb") as f:
                    f.write(data)
            subprocess.run(["7z", "a", "-tzip", "-p" + key, out] + entries, cwd=work,
                           check=True, capture_output=True)
            return out

        v3 = ("{\"version\": \"v3\",\"system\": 1,\"devices\": [{\"nr\": 0, \"deviceType\": %d, "
              "\"extendedDeviceType\": 0}, {\"nr\": 1, \"deviceType\": %d, \"extendedDeviceType\": 0}]}"
              % (types[0], types[1]))
        not_an_archive = os.path.join(self.tmp.name, "plain.pcf")
        with open(not_an_archive, "wb") as f:
            f.write(b"not a zip\r\n")
        cases = [
            ("v3: the device files alone", pack("v3.pcf", ["device.xml", "device1.xml"]), "a.pcf", v3),
            ("a checksum differs", pack("flip.pcf", names, change="device-config0.xml"), "a.pcf",
             "'fileUnexpErr'20'"),
            ("a file of the list is missing", pack("gap.pcf", [n for n in names if n != "device-config1.xml"]),
             "a.pcf", "'fileNoXml'"),
            ("another password", pack("key.pcf", names, key="not-the-password"), "a.pcf", "'fileUnexpErr'22'"),
            ("not an archive", not_an_archive, "a.pcf", "'fileUnexpErr'22'"),
            ("one device file", os.path.join(files, "device1.xml"), "device1.ucf",
             "{\"version\": \"v3\",\"devices\": [{\"nr\": \"x\", \"deviceType\": %d, "
             "\"extendedDeviceType\": 0}]}" % types[1]),
        ]
        with WebServer(target) as web:
            gate = Frontgate(web)
            sid = gate.login("admin", target.passwords["admin"])
            for name, path, filename, reply in cases:
                self.assertEqual(self.upload(web, sid, path, filename), reply, name)
            # After the last, good check: import strings that Ingestra refuses, writing nothing.
            rows = committed(target, EVERY_ROW)
            self.assertEqual(gate.command("impConf", "dev1>0o"), "'importConfigInvalid'")
            self.assertEqual(gate.command("impConf", "dev=0>5o"), "'importConfigInvalid'")
            self.assertEqual(committed(target, EVERY_ROW), rows)
            self.assertEqual(gate.command("impConf", "dev=0>1o"), "'fileImportOk'")
            self.assertEqual(gate.command("lgout"), "ok\t")

    def test_hostile_entry_names_reach_the_logs_escaped(self):
        # A name that the check refuses, and one it lets 7z try: 65,000
        # characters after carriage return, escape and control bytes.
        hostile = "a\rFAKE\x0b\x0c\x7f\x1b[31m\x07"
        target = self.tree("target")
        uploads = []
        for name, entry in (("refused.pcf", "../" + hostile + "b" * 65000),
                            ("too_long.pcf", hostile + "\nFAKE LINE" + "c" * 300)):
            uploads.append(os.path.join(self.tmp.name, name))
            with zipfile.ZipFile(uploads[-1], "w") as z:
                z.writestr(entry, "<Config/>")
        with WebServer(target) as web:
            gate = Frontgate(web)
            sid = gate.login("admin", target.passwords["admin"])
            for upload in uploads:
                self.assertEqual(self.upload(web, sid, upload, "a.pcf"), "'fileUnexpErr'22'")
            self.assertEqual(gate.command("lgout"), "ok\t")
        with open(target.path("KVO", "tmp", "ZELConfigUpload.log"), "rb") as f:
            log = f.read()
        refused = [line for line in log.split(b"\n") if line.startswith(b"Refused: ")]
        self.assertEqual(len(refused), 1, log[-600:])
        self.assertLessEqual(len(refused[0]), 256, refused[0][:300])
        self.assertTrue(refused[0].startswith(b"Refused: unsafe path: ../a\\x0dFAKE\\x0b\\x0c\\x7f\\x1b[31m\\x07bbb"),
                        refused[0][:300])
        self.assertTrue(refused[0].endswith(b"\\..."), refused[0][-20:])
        # The other entry's name, which the archiver's own error quotes, goes
        # to Ingestra's standard error (tests/ingestra/test_outside_text.py).
        self.assertEqual([c for c in log.decode("latin-1") if (ord(c) < 0x20 and c != "\n") or ord(c) == 0x7f],
                         [])


if __name__ == "__main__":
    bin_dir = build_bin()
    if not all(os.access(os.path.join(bin_dir, p), os.X_OK) for p in ("Ingestra", "Emittra")):
        print("skipped: the build has no Ingestra or Emittra yet")
        sys.exit(SKIP)
    unittest.main()
