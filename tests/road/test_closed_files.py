"""What the programs leave in KVO/tmp is no more open than the configuration
database: after a login, a parameter write, a read-back, a configuration
read-out, a project export and its upload, a signal list upload and a
Sheetmorph run, and a logout, across the real programs, no file there is
readable by others; the files an older installation left 0644 (logs among
them) are narrowed when they are next written or rotated."""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "paramwrite"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "sheetmorph"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from installed_tree import Datagate, Frontgate, WebServer, install_tree  # noqa: E402
from link_rig import SimulatedModule, owns_listener, wait_for, wait_for_free_port  # noqa: E402
from paramwrite_support import device_archive  # noqa: E402
from road_support import lineward_pids, require_programs  # noqa: E402
from test_merge_end_to_end import MAKE_WORKBOOK, SIGNAL_LIST  # noqa: E402

DEVICE = ("<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>"
          "<deviceTyp>33058</deviceTyp></AnnunciatorConfig></Config>")

# Files of an older installation, left readable by everyone.
OLDER = ("comm.log", "comm2.log", "sess.log", "FCGI.log", "ZELConfigUpload.log",
         "ZELConfigExport.log", "exportZip.log", "importZip.log", "zel_diag", "comm3.log",
         "Version_Lineward.txt", "zel_rvl_conf.txt", "device_to_rvlp.7z", "ExcelXMLVersion",
         "excelParse.log", "xml_creat_log.tmp")


def open_to_others(top):
    """Every file below `top` that others may read or write, with its mode
    (the module's control socket is the test's own)."""
    found = []
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            mode = stat.S_IMODE(info.st_mode)
            if stat.S_ISREG(info.st_mode) and mode & 0o007:
                found.append("%s %o" % (os.path.relpath(path, top), mode))
    return sorted(found)


class ClosedFiles(unittest.TestCase):
    def setUp(self):
        require_programs(self, "Lineward", "Frontgate", "Datagate", "Emittra", "Ingestra", "Sheetmorph")
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = install_tree(os.path.join(self.tmp.name, "B"))
        self.module = SimulatedModule(self.tree, "COM1", config_type=2,
                                      readout_archive=device_archive({"device_rvlp_new.xml": DEVICE}).hex())
        for name in OLDER:
            path = os.path.join(self.tree.tmp, name)
            with open(path, "w") as f:
                f.write("left by an older installation\n")
            os.chmod(path, 0o644)

    def tearDown(self):
        self.module.stop()
        self.tmp.cleanup()

    def upload(self, web, sid, field, path, name):
        return subprocess.run(
            ["curl", "-s", "-S", "-F", "session=ses=" + sid, "-F", "%s=@%s;filename=%s" % (field, path, name),
             "http://127.0.0.1:%d/cgi-bin/Frontgate" % web.port],
            check=True, capture_output=True, timeout=120).stdout.decode("latin-1")

    def test_no_file_in_kvo_tmp_is_open_to_others(self):
        wait_for_free_port()
        with WebServer(self.tree) as web:
            gate = Frontgate(web)
            sid = gate.login("admin", self.tree.passwords["admin"])
            pids = lineward_pids(self.tree, settle=0)
            self.assertEqual(len(pids), 1)
            wait_for(lambda: owns_listener(pids[0]), 10, "this tree's Lineward to listen")
            data = Datagate(web, sid)
            data.call("fillDBWithDeviceDefaults", device=0)

            # A parameter write (Emittra builds the archive) and a read-back
            # (Ingestra imports it), then a configuration read-out.
            self.assertIn('<Message code="0"/>', gate.command("IniRvlComm", params={"port": "1"}))
            self.assertEqual(gate.command("WriRvlPara"), "ok\t")
            self.assertIn('<Message code="0"/>', gate.command("ReaRvlPara", params={"port": "1"}))
            self.assertIn('<Message code="0"/>', gate.command("ReaRvlConf", params={"port": "1"}))

            # The project out and back in as an upload.
            self.assertEqual(gate.command("expZipPro"), "ok\t")
            status, _, project = web.post("/cgi-bin/Frontgate", "ses=%s&CMD=getFile&f=exp" % sid)
            self.assertEqual(status, 200)
            pcf = os.path.join(self.tmp.name, "project.pcf")
            with open(pcf, "wb") as f:
                f.write(project)
            self.assertIn('"version": "v4"', self.upload(web, sid, "IMPORT_PCF", pcf, "project.pcf"))

            # A signal list, merged by Sheetmorph.
            workbook = os.path.join(self.tmp.name, "signal_list.xls")
            subprocess.run(["/usr/bin/python3", MAKE_WORKBOOK, workbook], input=json.dumps(SIGNAL_LIST),
                           text=True, check=True)
            self.assertEqual(self.upload(web, sid, "SERVER_CID", workbook, "signal_list.xls"),
                             "ok\t'fileImportOk'")
            subprocess.run([self.tree.program("Sheetmorph")], capture_output=True, check=True, timeout=60)

            self.assertEqual(gate.command("lgout"), "ok\t")

        tmp = self.tree.tmp
        for written in ("comm.bak", "comm2.bak", "sess.bak", "exportZip.log", "importZip.log",
                        "ZELConfigUpload.log", "ZELConfigExport.log", "device_from_rvlp.7z",
                        "import.json", "KVOSystem.pcf", "xml_creat_log.tmp", "zel_diag"):
            self.assertTrue(os.path.exists(os.path.join(tmp, written)), written)
        self.assertEqual(open_to_others(tmp), [])


if __name__ == "__main__":
    unittest.main()
