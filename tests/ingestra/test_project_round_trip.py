"""A packed project of the real Emittra through Ingestra's upload check and
project import into a fresh database: every committed row comes back."""
import os
import shutil
import subprocess
import unittest

from ingestra_env import ROOT, IngestraEnv, build_bin

EMITTRA = os.path.realpath(os.path.join(build_bin(), "Emittra"))
TEMPLATE = os.path.join(ROOT, "installation", "cfg", "device_config_template.xml")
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

    def test_export_check_and_import_give_every_committed_row_back(self):
        source = self.env.path("source.db")
        shutil.copy(self.env.config, source)
        self.assertEqual(self.env.run("-c", source, "-f", "SYSTEM", "-f", "0", "-f", "1").returncode, 0)
        self.env.sql("UPDATE dataItems SET value = '290' WHERE key = 'deviceType' AND listIndex = 1;"
                     "UPDATE dataItems SET value = 'R&D <north>' WHERE key = 'deviceName';", source)

        r = subprocess.run([EMITTRA, "-c", source, "-p", "KVO/tmp/KVOSystem.pcf"], cwd=self.env.base,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

        r = self.env.run("-q", self.env.path("KVO", "tmp", "KVOSystem.pcf"), "pcf", "KVO/tmp/import.json")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.env.read("KVO", "tmp", "import.json").decode(),
                         '{"version": "v4","system": 1,"devices": [{"nr": 0, "deviceType": 32870, '
                         '"extendedDeviceType": 0}, {"nr": 1, "deviceType": 290, '
                         '"extendedDeviceType": 0}]}')

        r = self.env.run("-p", "11", "-r", "sys;dev=0>0o;dev=1>1o")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.rows(COMMITTED), self.env.rows(COMMITTED, path=source))


if __name__ == "__main__":
    unittest.main()
