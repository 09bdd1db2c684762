"""Ingestra as install.sh lays it out: copied into B/KVO, run in the base
directory with the installed default-value database, archive password and
7z link."""
import os
import shutil
import subprocess
import tempfile
import unittest

from ingestra_env import ROOT, build_bin, first_generation, pack

INSTALL = os.path.join(ROOT, "installation", "install.sh")


class InstalledIngestra(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="ingestra_tree_")
        self.base = os.path.join(self.tmp, "B")
        r = subprocess.run(["bash", INSTALL, os.path.dirname(build_bin()), self.base,
                            "--passwords-stdin"], input="Adm1nPassword\nUs3rPassword\n",
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        shutil.copy(self.path("KVO", "cfg", "ZelConfigDefaultValues.db"),
                    self.path("KVO", "cfg", "ZelConfig.db"))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.base, *parts)

    def ingestra(self, *args):
        return subprocess.run([self.path("KVO", "Ingestra"), *args], cwd=self.base,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)

    def test_the_installed_program_checks_an_upload_with_the_installed_password(self):
        self.assertFalse(os.path.islink(self.path("KVO", "Ingestra")))
        with open(self.path("KVO", "cfg", "archive.pwd")) as f:
            password = f.readline().rstrip("\n")
        upload = pack(self.path("KVO", "tmp", "fileupload.tmp"),
                      {"device.xml": first_generation(33058)}, password)
        r = self.ingestra("-c", "KVO/cfg/ZelConfig.db", "-d", "KVO/cfg/ZelConfigDefaultValues.db",
                          "-q", upload, "pcf", "KVO/tmp/import.json")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("KVO", "tmp", "import.json")) as f:
            self.assertEqual(f.read(), '{"version": "v3","system": 1,"devices": [{"nr": 0, '
                                       '"deviceType": 33058, "extendedDeviceType": 0}]}')
        self.assertNotIn(password, r.stdout + r.stderr)
        r = self.ingestra("-p", "11", "-r", "dev=0>1o")
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    unittest.main()
