"""Ingestra's project import (-r) from the directory the upload check left,
and the archive import (-z) of a device archive read back from the module,
with the real 7z."""
import os
import stat
import unittest
import zipfile

from ingestra_env import (IngestraEnv, device_config, first_generation, meta, node_format, pack)

TYPES = "/devices/deviceConfigurations"


class ProjectImport(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()
        self.project = self.env.path("KVO", "tmp", "impProject")
        os.makedirs(self.project)

    def tearDown(self):
        self.env.cleanup()

    def put(self, files):
        for name, text in files.items():
            self.env.write(os.path.join("KVO", "tmp", "impProject", name), text)

    def run_import(self, text, flags="11"):
        return self.env.run("-r", text, "-p", flags)

    def test_system_and_devices_are_imported_and_committed(self):
        self.env.run("-f", "2")
        self.env.sql("UPDATE dataItems SET value = '37171' WHERE key = 'deviceType' AND listIndex = 2")
        self.put({"system-config.xml": node_format([("time", "/system/time", {0: {"timeZone": "CET"}})]),
                  "device-config0.xml": device_config(0, 33058, name="master"),
                  "device-config1.xml": device_config(1, 33041, name="from one"),
                  "device1.xml": first_generation(290)})
        r = self.run_import("sys;cid;dev=0>0o;dev=1>2k")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines()[:4], [
            "Execute import", "importConfig=sys;cid;dev=0>0o;dev=1>2k permissions=11",
            "partType=sys", "partType=cid"])
        self.assertIn("CID file not found", r.stderr)
        self.assertIn("Src: 1, Dst: 2, Mode: k", r.stderr)
        self.assertEqual(r.stdout.splitlines()[-1], "Commit")
        self.assertEqual(self.env.value("/system/time", 0, "timeZone"), "CET")
        self.assertEqual(self.env.value(TYPES, 0, "deviceName"), "master")
        self.assertEqual(self.env.value(TYPES, 0, "deviceType"), "33058")
        # Device 1's node-format file (not device1.xml) lands on device 2,
        # which keeps its committed type.
        self.assertEqual(self.env.value(TYPES, 2, "deviceName"), "from one")
        self.assertEqual(self.env.value(TYPES, 2, "deviceType"), "37171")
        self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE transactionLock <> 0"),
                         [(0,)])

    def test_original_type_of_a_moved_master_loses_its_master_bit(self):
        self.put({"device-config0.xml": device_config(0, 33058)})
        r = self.run_import("dev=0>1o")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.value(TYPES, 1, "deviceType"), "290")

    def test_import_strings(self):
        self.put({"device-config1.xml": device_config(1, 290)})
        cases = [
            ("dev1>0o", 2, "ERROR: importConfig invalid!"),
            ("dev=a>0o", 2, "ERROR: importConfig invalid"),
            ("dev=1-0o", 2, "ERROR: importConfig invalid"),
            ("dev=1>0x", 2, "ERROR: importConfig invalid"),
            ("dev=1>", 2, "ERROR: importConfig invalid"),
            ("dev=", 2, "ERROR: importConfig invalid"),
            ("dev=-1>0o", 2, "ERROR: importConfig invalid"),  # digits only, no sign
            ("dev=1>+0o", 2, "ERROR: importConfig invalid"),
            ("dev= 2> 3o", 0, "Src: 2, Dst: 3, Mode: o\nDevice 2 file not found!"),
            ("abc", 2, "Unknown import type: abc"),
            ("sys;xy", 2, "Unknown import type: xy"),
            ("dev=99999999999>0o", 2, "stoul argument out of range"),
            ("dev=0>99999999999o", 2, "stoul argument out of range"),
            ("", 0, "Execute import\nimportConfig= permissions=11"),
            ("sys;", 0, "System file not found"),
            ("sysdev=3>3o", 0, "Device 3 file not found!"),
        ]
        for text, code, last in cases:
            with self.subTest(text=text):
                r = self.run_import(text)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertTrue(r.stderr.rstrip("\n").endswith(last), r.stderr)
                self.assertEqual("Commit" in r.stdout, code == 0)

    def test_a_faulty_import_string_imports_none_of_its_parts(self):
        self.put({"device-config1.xml": device_config(1, 290, name="not imported")})
        before = self.env.rows("SELECT * FROM dataItems ORDER BY nodeId, listIndex, key")
        for text in ("dev=1>1o;zzz", "dev=1>1o;dev=2>9o", "dev=1>1o;dev=1"):
            with self.subTest(text=text):
                r = self.run_import(text)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(self.env.rows("SELECT * FROM dataItems ORDER BY nodeId, listIndex, "
                                               "key"), before)

    def test_a_file_of_unsupported_generation_ends_with_minus_one(self):
        self.put({"device2.xml": "<Config><SchemaVersion>v3.0</SchemaVersion></Config>"})
        r = self.run_import("dev=2>2o")
        self.assertEqual(r.returncode, 255)
        self.assertTrue(r.stderr.endswith("unsupported XML schema version (schema generation) \n"))


class ArchiveImport(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()
        self.archive = self.env.path("KVO", "tmp", "device_from_rvlp.7z")

    def tearDown(self):
        self.env.cleanup()

    def test_each_device_file_is_populated_and_left_pending(self):
        pack(self.archive, {"device_rvlp_new.xml": first_generation(33058)}, kind="7z")
        r = self.env.run("-z", self.archive, "-p", "0x02")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Import parameters from: %s\nunzipCmd: " % self.archive, r.stdout)
        self.assertEqual(r.stdout.count("Start: populate\n"), 1)
        self.assertEqual(self.env.value(TYPES, 0, "devicePresent", lock=1), "1")
        self.assertFalse(os.path.exists(self.env.path("KVO", "tmp", "RVLZipImport")))

    def test_broken_and_crafted_archives_are_not_unpacked(self):
        broken = self.env.write("broken.7z", b"7z\xbc\xaf\x27\x1c broken")
        crafted = self.env.path("crafted.7z")
        with zipfile.ZipFile(crafted, "w") as z:
            z.writestr("../../../escaped.xml", "x")
            info = zipfile.ZipInfo("device_rvlp_new.xml")
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, "/etc/passwd")
        for archive in (broken, crafted, self.env.path("missing.7z")):
            with self.subTest(archive=archive):
                r = self.env.run("-z", archive, "-p", "0x02")
                self.assertEqual(r.returncode, 255)
                self.assertTrue(r.stderr.endswith("exception: Unpacking parameters failed!\n"),
                                r.stderr)
                self.assertFalse(os.path.exists(self.env.path("escaped.xml")))
                self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE "
                                               "transactionLock = 1"), [(0,)])


if __name__ == "__main__":
    unittest.main()
