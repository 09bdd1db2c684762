"""What holds the configuration under KVO/tmp is no more open than the
configuration database: the working folders of the packed exports, of the
upload check and of the archive import (0750 or closer) and their files, the
project file and the device archive (0640 or closer), also where 7z unpacks
and where a failed run leaves them. The real Emittra and Ingestra with the
real 7z."""
import os
import stat
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import pack

FOLDER_BOUND = 0o750
FILE_BOUND = 0o640


class WorkingFolderModes(EmittraTestCase):
    def too_open(self, *names):
        """Every folder and file at or below the names in KVO/tmp whose mode
        passes its bound, with that mode."""
        found = []

        def check(path):
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            if mode & ~(FOLDER_BOUND if os.path.isdir(path) else FILE_BOUND):
                found.append((os.path.relpath(path, self.env.tmp), oct(mode)))

        for name in names:
            top = os.path.join(self.env.tmp, name)
            self.assertTrue(os.path.exists(top), name)
            check(top)
            for folder, dirs, files in os.walk(top):
                for entry in dirs + files:
                    check(os.path.join(folder, entry))
        return found

    def test_project_export_and_upload_check(self):
        os.umask(0o022)
        r = self.env.export("-p", "KVO/tmp/KVOSystem.pcf")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.too_open("expProject", "KVOSystem.pcf"), [])
        r = self.env.run("-p", "11", "-q", "KVO/tmp/KVOSystem.pcf", "pcf", "KVO/tmp/import.json")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.too_open("impProject"), [])
        self.assertGreater(len(os.listdir(os.path.join(self.env.tmp, "impProject"))), 3)

    def test_device_archive_export_and_import(self):
        os.umask(0o022)
        r = self.env.export("-z", "KVO/tmp/device_to_rvlp.7z")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.too_open("device_to_rvlp.7z"), [])
        # An archive whose device file does not import: the folder stays behind.
        archive = pack(self.env.path("KVO", "tmp", "device_from_rvlp.7z"),
                       {"device_rvlp_new.xml": "not xml"}, kind="7z")
        r = self.env.run("-p", "2", "-z", archive)
        self.assertEqual(r.returncode, 255, r.stdout)
        self.assertEqual(self.too_open("RVLZipImport"), [])
        self.assertEqual(os.listdir(os.path.join(self.env.tmp, "RVLZipImport")), ["device_rvlp_new.xml"])

    def test_a_failed_device_archive_export_leaves_its_folder_closed(self):
        os.umask(0o022)
        seven = self.env.path("KVO", "7z")
        real = os.readlink(seven)
        os.unlink(seven)
        with open(seven, "w") as f:
            f.write("#!/bin/sh\nexit 2\n")
        os.chmod(seven, 0o755)
        try:
            r = self.env.export("-z", "KVO/tmp/failed.7z")
            self.assertEqual(r.returncode, 255, r.stderr)
            self.assertEqual(self.too_open("RVLZipExport"), [])
        finally:
            os.unlink(seven)
            os.symlink(real, seven)


if __name__ == "__main__":
    unittest.main()
