"""A packed project of the real Emittra through Ingestra's upload check and
project import into a fresh database: every committed row comes back, and
every project Emittra writes passes the check, whatever its device types."""
import os
import shutil
import subprocess
import unittest

from ingestra_env import ROOT, IngestraEnv, build_bin

EMITTRA = os.path.realpath(os.path.join(build_bin(), "Emittra"))
TEMPLATE = os.path.join(ROOT, "installation", "cfg", "device_config_template.xml")
TYPES = "/devices/deviceConfigurations"
COMMITTED = ("SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d "
             "JOIN nodes n USING (nodeId) WHERE d.transactionLock IN (0, 7) "
             "ORDER BY n.nodePath, d.listIndex, d.key")


@unittest.skipUnless(os.path.exists(EMITTRA) and os.path.exists(TEMPLATE), "Emittra is not built")
class ProjectRoundTrip(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv(config_rows=False)
        shutil.copy(TEMPLATE, os.path.join(self.env.cfg, "device_config_template.xml"))

    def tearDown(self):
        self.env.cleanup()

    def export_project(self, source):
        r = subprocess.run([EMITTRA, "-c", source, "-p", "KVO/tmp/KVOSystem.pcf"], cwd=self.env.base,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_export_check_and_import_give_every_committed_row_back(self):
        source = self.env.path("source.db")
        shutil.copy(self.env.config, source)
        self.assertEqual(self.env.run("-c", source, "-f", "SYSTEM", "-f", "0", "-f", "1").returncode, 0)
        self.env.sql("UPDATE dataItems SET value = '290' WHERE key = 'deviceType' AND listIndex = 1;"
                     "UPDATE dataItems SET value = 'R&D <north>' WHERE key = 'deviceName';", source)

        self.export_project(source)

        r = self.env.run("-q", self.env.path("KVO", "tmp", "KVOSystem.pcf"), "pcf", "KVO/tmp/import.json")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.env.read("KVO", "tmp", "import.json").decode(),
                         '{"version": "v4","system": 1,"devices": [{"nr": 0, "deviceType": 32870, '
                         '"extendedDeviceType": 0}, {"nr": 1, "deviceType": 290, '
                         '"extendedDeviceType": 0}]}')

        r = self.env.run("-p", "11", "-r", "sys;dev=0>0o;dev=1>1o")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.rows(COMMITTED), self.env.rows(COMMITTED, path=source))

    def test_device_types_that_are_no_number_pass_the_check(self):
        source = self.env.path("source.db")
        shutil.copy(self.env.config, source)
        self.assertEqual(self.env.run("-c", source, "-f", "SYSTEM", "-f", "0", "-f", "1").returncode, 0)
        pristine = self.env.path("pristine.db")
        shutil.copy(self.env.config, pristine)
        # Device 1's stored deviceType and extendedDeviceType; what the check
        # reads of them, and the keys it reports it could not convert; what
        # the import leaves (it clears the master bit of a type it can
        # convert, and keeps any other as it is).
        both = ("deviceType", "extendedDeviceType")
        cases = [
            ("VX16+08", "extendedDeviceType#1", 0, 0, both, "VX16+08"),
            ("", "", 0, 0, (), ""),
            ("4294967296", "4294967296", 0, 0, both, "4294967296"),
            ("99999999999", "0", 0, 0, ("deviceType",), "99999999999"),
            ("-1", "-4096", 4294967295, 4294963200, (), "4294934527"),
            ("33058", "8192", 33058, 8192, (), "290"),
        ]
        for device_type, extended, read_type, read_extended, reported, imported in cases:
            with self.subTest(deviceType=device_type, extendedDeviceType=extended):
                self.env.sql("UPDATE dataItems SET value = '%s' WHERE key = 'deviceType' AND "
                             "listIndex = 1; UPDATE dataItems SET value = '%s' WHERE "
                             "key = 'extendedDeviceType' AND listIndex = 1" % (device_type, extended),
                             source)
                self.export_project(source)

                r = self.env.run("-q", self.env.path("KVO", "tmp", "KVOSystem.pcf"), "pcf",
                                 "KVO/tmp/import.json")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn('{"nr": 1, "deviceType": %d, "extendedDeviceType": %d}'
                              % (read_type, read_extended),
                              self.env.read("KVO", "tmp", "import.json").decode())
                self.assertEqual([line for line in r.stdout.splitlines() if "failed" in line],
                                 ["readDeviceTypeGen2: Converting %s failed!" % key
                                  for key in reported])

                shutil.copy(pristine, self.env.config)
                r = self.env.run("-p", "11", "-r", "sys;dev=0>0o;dev=1>1o")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.env.value(TYPES, 1, "deviceType"), imported)
                self.assertEqual(self.env.value(TYPES, 1, "extendedDeviceType"), extended)


if __name__ == "__main__":
    unittest.main()
