"""A working directory for the real Emittra: IngestraEnv's tree (both
databases, KVO/7z, the archive password) with the installed device template
and systems and device 0 filled with their defaults by the real Ingestra.

    env = EmittraEnv()
    r = env.export("-x", "0", env.path("out.xml"))
"""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "ingestra"))
from ingestra_env import IngestraEnv, build_bin  # noqa: E402

EMITTRA = os.path.realpath(os.path.join(build_bin(), "Emittra"))
TEMPLATE = os.path.join(ROOT, "installation", "cfg", "device_config_template.xml")

# One target per export, relative to the base directory.
EXPORTS = {
    "-x": ("-x", "0", "out.xml"),
    "-w": ("-w", "0", "out.xml"),
    "-p": ("-p", "out.pcf"),
    "-z": ("-z", "out.7z"),
}


class EmittraEnv(IngestraEnv):
    def __init__(self):
        super().__init__(config_rows=False)
        shutil.copy(TEMPLATE, os.path.join(self.cfg, "device_config_template.xml"))
        r = self.run("-f", "SYSTEM", "-f", "0")
        if r.returncode != 0:
            raise RuntimeError("filling the defaults failed: " + r.stderr)

    def export(self, *args, target_dir=None):
        """Runs Emittra in the base directory with `args`; the last word is
        taken relative to `target_dir` when one is given."""
        args = list(args)
        if target_dir:
            args[-1] = os.path.join(target_dir, args[-1])
        return subprocess.run([EMITTRA, *args], cwd=self.base, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=300)

    def store_label(self, sql_value, node_path="/devices/reportingChannels", index=5):
        """Sets one committed label to an SQL expression."""
        self.sql("UPDATE dataItems SET value = %s WHERE key = 'label' AND listIndex = %d "
                 "AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '%s')"
                 % (sql_value, index, node_path))


@unittest.skipUnless(os.path.exists(EMITTRA), "Emittra is not built")
class EmittraTestCase(unittest.TestCase):
    """One EmittraEnv for the tests of a class, as `self.env`."""

    @classmethod
    def setUpClass(cls):
        cls.env = EmittraEnv()

    @classmethod
    def tearDownClass(cls):
        cls.env.cleanup()
