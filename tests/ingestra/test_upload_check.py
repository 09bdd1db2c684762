"""Ingestra's upload check (-q) with the real 7z: projects of both formats
and single-device files, the byte-exact summary, every failure's exit code,
and archives crafted to write outside the unpack directory."""
import os
import stat
import unittest
import warnings
import zipfile

from ingestra_env import (ARCHIVE_PASSWORD, IngestraEnv, device_config, first_generation, meta,
                          pack)


def v4_project(**extra):
    files = {"system-config.xml": device_config(0, 33058, name="system"),
             "device-config0.xml": device_config(0, 33058),
             "device-config1.xml": device_config(1, 290, 4096)}
    files.update(extra)
    return files


class UploadCheck(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()
        self.json = self.env.path("KVO", "tmp", "import.json")

    def tearDown(self):
        self.env.cleanup()

    def check(self, files=None, kind="pcf", password=ARCHIVE_PASSWORD, source=None):
        if source is None:
            source = pack(self.env.path("upload.pcf"), files, password)
        return self.env.run("-q", source, kind, self.json)

    def summary(self):
        with open(self.json, "rb") as f:
            return f.read().decode()

    def test_summaries_of_good_uploads(self):
        gen1 = first_generation
        cases = [
            ("v4 with system and two devices", "pcf",
             dict(v4_project(), meta=meta(v4_project())),
             '{"version": "v4","system": 1,"devices": [{"nr": 0, "deviceType": 33058, '
             '"extendedDeviceType": 0}, {"nr": 1, "deviceType": 290, "extendedDeviceType": 4096}]}'),
            ("v4 with a CID file, meta naming only the system", "pcf",
             dict(v4_project(), **{"ZEL61850.cid": "cid",
                                   "meta": meta(v4_project(), ["system-config.xml"])}),
             '{"version": "v4","system": 1,"cid": 1,"devices": [{"nr": 0, "deviceType": 33058, '
             '"extendedDeviceType": 0}, {"nr": 1, "deviceType": 290, "extendedDeviceType": 4096}]}'),
            ("v4 without device files", "pcf",
             {"system-config.xml": "<Config/>", "meta": meta({"system-config.xml": "<Config/>"})},
             '{"version": "v4","system": 1}'),
            ("v3 with devices 0 and 2", "pcf",
             {"device.xml": gen1(33041), "device2.xml": gen1(273), "device3.xml": gen1(0)},
             '{"version": "v3","system": 1,"devices": [{"nr": 0, "deviceType": 33041, '
             '"extendedDeviceType": 0}, {"nr": 2, "deviceType": 273, "extendedDeviceType": 0}]}'),
            ("v3 master of type 32768 only", "pcf", {"device.xml": gen1(32768)},
             '{"version": "v3","devices": [{"nr": 0, "deviceType": 32768, "extendedDeviceType": 0}]}'),
            ("v3 without files", "pcf", {"other.txt": "x"}, '{"version": "v3"}'),
        ]
        for title, kind, files, expected in cases:
            with self.subTest(title):
                r = self.check(files, kind)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.summary(), expected)
                self.assertTrue(r.stdout.startswith("Import project file: "), r.stdout)
                self.assertNotIn(ARCHIVE_PASSWORD, r.stdout + r.stderr)

    def test_single_device_upload(self):
        for content, expected in (
                (first_generation(290), '{"version": "v3","devices": [{"nr": "x", "deviceType": 290, '
                                        '"extendedDeviceType": 0}]}'),
                (first_generation(33058, 8192), '{"version": "v3","system": 1,"devices": [{"nr": "x", '
                                                '"deviceType": 33058, "extendedDeviceType": 8192}]}')):
            with self.subTest(expected):
                r = self.check(kind="ucf", source=self.env.write("upload.tmp", content))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.summary(), expected)
                self.assertEqual(self.env.read("KVO", "tmp", "impProject", "device.xml"),
                                 content.encode())

    def test_failures_end_with_their_codes_and_write_no_summary(self):
        flipped = v4_project()
        good_meta = meta(flipped)
        flipped["system-config.xml"] = flipped["system-config.xml"].replace("system", "systen")
        missing = v4_project()
        del missing["device-config1.xml"]
        cases = [
            ("flipped checksum", dict(flipped, meta=good_meta), "pcf", ARCHIVE_PASSWORD, 20,
             "File integrity check failed for system-config.xml"),
            ("file of meta missing", dict(missing, meta=meta(v4_project())), "pcf",
             ARCHIVE_PASSWORD, 1, "File device-config1.xmlis missing!"),
            ("wrong password", v4_project(), "pcf", "another password", 22,
             "Could not inflate file!\n"),
            ("unknown type", v4_project(), "zip", ARCHIVE_PASSWORD, 2,
             "Error: Unknown filetype: zip\nInput empty"),
        ]
        for title, files, kind, password, code, error in cases:
            with self.subTest(title):
                if os.path.exists(self.json):
                    os.unlink(self.json)
                r = self.check(files, kind, password)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertTrue(r.stderr.endswith(error), r.stderr)  # after the archiver's own
                self.assertFalse(os.path.exists(self.json))

    def test_an_upload_that_is_no_archive_cannot_be_inflated(self):
        r = self.check(source=self.env.write("upload.tmp", b"PK\x03\x04 not really"))
        self.assertEqual(r.returncode, 22)
        self.assertTrue(r.stderr.endswith("Could not inflate file!\n"), r.stderr)

    def test_a_summary_that_cannot_be_written_is_a_failure(self):
        files = dict(v4_project(), meta=meta(v4_project()))
        self.json = self.env.path("no such dir", "import.json")
        r = self.check(files)
        self.assertEqual(r.returncode, 255)
        self.assertIn("exception: Could not write the import summary", r.stderr)

    def test_without_an_archive_password_nothing_is_unpacked(self):
        os.unlink(self.env.path("KVO", "cfg", "archive.pwd"))
        r = self.check(dict(v4_project(), meta=meta(v4_project())))
        self.assertEqual(r.returncode, 255)
        self.assertIn("exception: archive password file KVO/cfg/archive.pwd cannot be read", r.stderr)
        self.assertEqual(os.listdir(self.env.path("KVO", "tmp", "impProject")), [])

    def test_crafted_archives_never_write_outside_the_project_directory(self):
        outside = self.env.path("outside")
        os.makedirs(outside)

        def link(name, target):
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            return info, target

        crafted = {
            "dot-dot": [("../../../outside/evil.txt", "evil")],
            "absolute": [(outside + "/abs.txt", "abs")],
            "link then write through it": [link("device.xml", outside + "/through.txt"),
                                           ("device.xml", first_generation(290))],
            "relative link": [link("dir", "../../../outside"), ("dir/x.txt", "x")],
        }
        for title, entries in crafted.items():
            with self.subTest(title):
                path = self.env.path("crafted.pcf")
                with zipfile.ZipFile(path, "w") as z, warnings.catch_warnings():
                    warnings.simplefilter("ignore")  # the duplicate name is the point
                    for name, data in entries:
                        z.writestr(name, data)
                before = self.files_outside_project()
                r = self.check(source=path)
                self.assertIn("Refused: ", r.stdout)  # before the archiver wrote anything
                self.assertEqual(r.returncode, 22, r.stderr)
                self.assertTrue(r.stderr.endswith("Could not inflate file!\n"), r.stderr)
                self.assertEqual(os.listdir(outside), [])
                self.assertEqual(self.files_outside_project(), before)

    def files_outside_project(self):
        project = self.env.path("KVO", "tmp", "impProject")
        found = set()
        for root, dirs, files in os.walk(self.env.base):
            if not root.startswith(project):
                found.update(os.path.join(root, f) for f in files)
        return found


if __name__ == "__main__":
    unittest.main()
