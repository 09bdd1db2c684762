"""The node-format round trip with the real Emittra: a filled configuration
database exported with -x (system and each device), imported by Ingestra into
a fresh database and committed, gives every committed row back."""
import os
import shutil
import subprocess
import unittest

from ingestra_env import IngestraEnv, build_bin, make_database

EMITTRA = os.path.realpath(os.path.join(build_bin(), "Emittra"))
TYPES = "/devices/deviceConfigurations"

COMMITTED = ("SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d "
             "JOIN nodes n USING (nodeId) WHERE d.transactionLock IN (0, 7) "
             "ORDER BY n.nodePath, d.listIndex, d.key")


@unittest.skipUnless(os.path.exists(EMITTRA), "Emittra is not built")
class NodeFormatRoundTrip(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv(config_rows=False)

    def tearDown(self):
        self.env.cleanup()

    def fill_source(self, path):
        self.assertEqual(self.env.run("-c", path, "-f", "SYSTEM", "-f", "0", "-f", "1").returncode, 0)
        # Values that the file format has to carry: markup characters, quotes,
        # a line break, non-ASCII text, an empty value, a password hash; and
        # markup in a key, as a user name of the hash node may hold.
        self.env.sql("""
UPDATE dataItems SET value = 'a<b & c>d "q" ''s''' WHERE key = 'deviceName' AND listIndex = 0;
UPDATE dataItems SET value = 'line one
line two ÄÖü' WHERE key = 'deviceName' AND listIndex = 1;
UPDATE dataItems SET value = '290' WHERE key = 'deviceType' AND listIndex = 1
  AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '%s');
INSERT INTO dataItems SELECT nodeId, 0, 'admin', '$y$j9T$salt$hash', 'string', 0
  FROM nodes WHERE nodePath = '/auth/hash';
INSERT INTO dataItems SELECT nodeId, 0, 'op<&>"', '$y$j9T$salt$hash2', 'string', 0
  FROM nodes WHERE nodePath = '/auth/hash';
UPDATE dataItems SET value = '' WHERE rowid = (SELECT min(rowid) FROM dataItems WHERE value <> '');
""" % TYPES, path)

    def test_every_committed_row_comes_back(self):
        source = self.env.path("source.db")
        shutil.copy(self.env.config, source)
        self.fill_source(source)

        files = []
        for selection in ("SYSTEM", "0", "1"):
            out = self.env.path("export-%s.xml" % selection)
            r = subprocess.run([EMITTRA, "-c", source, "-x", selection, out], cwd=self.env.base,
                               capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            files.append((selection, out))

        args = ["-p", "11"]
        for selection, out in files:
            args += ["-i", selection, selection, out]
        r = self.env.run(*args, "--commit")
        self.assertEqual(r.returncode, 0, r.stderr)

        expected = self.env.rows(COMMITTED, path=source)
        self.assertGreater(len(expected), 100)
        self.assertEqual(self.env.rows(COMMITTED), expected)
        self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE transactionLock <> 0"),
                         [(0,)])

    def test_a_device_moved_keeps_its_values_at_the_new_place(self):
        source = self.env.path("source.db")
        shutil.copy(self.env.config, source)
        self.fill_source(source)
        out = self.env.path("device1.xml")
        subprocess.run([EMITTRA, "-c", source, "-x", "1", out], cwd=self.env.base, check=True,
                       capture_output=True, timeout=120)
        r = self.env.run("-p", "2", "-i", "1", "3", out, "--commit")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.value(TYPES, 3, "deviceName"), "line one\nline two ÄÖü")
        self.assertEqual(self.env.value(TYPES, 3, "deviceType"), "290")
        self.assertIsNone(self.env.value(TYPES, 1, "deviceName"))


if __name__ == "__main__":
    unittest.main()
