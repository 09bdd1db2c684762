"""Emittra's exports on a full file system: a small tmpfs in a mount namespace
of its own holds an earlier complete file of each export and nothing more
fits. Each export fails and leaves the earlier file as it was, and no partial
file beside it."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from emittra_env import EMITTRA, EXPORTS, EmittraEnv

EARLIER = "the earlier file\r\n"
# The last line on standard error (7z writes its own lines before it).
FAILURE = {
    "-x": "cannot write {}: No space left on device\n",
    "-w": "cannot write {}: No space left on device\n",
    "-p": "exception: Packing parameter file failed\n",
    "-z": "exception: Packing parameter file failed\n",
}

# Runs inside the namespace with the mounted directory: writes the earlier
# files, fills the rest, runs each export and reports what it left.
INSIDE = r"""
import json, os, subprocess, sys
full, base, emittra, earlier, exports = sys.argv[1:6]
exports, results = json.loads(exports), {}
for args in exports.values():
    with open(os.path.join(full, args[-1]), "w", newline="") as f:
        f.write(earlier)
try:
    with open(os.path.join(full, "filler"), "wb") as f:
        while True:
            f.write(b"x" * 4096)
            f.flush()
except OSError:
    pass
for option, args in exports.items():
    r = subprocess.run([emittra, *args[:-1], os.path.join(full, args[-1])], cwd=base,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    with open(os.path.join(full, args[-1]), newline="") as f:
        kept = f.read()
    results[option] = [r.returncode, r.stderr, kept, sorted(os.listdir(full))]
print(json.dumps(results))
"""


def can_mount_in_own_namespace():
    return os.geteuid() == 0 and shutil.which("unshare") and \
        subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0


@unittest.skipUnless(os.path.exists(EMITTRA), "Emittra is not built")
@unittest.skipUnless(can_mount_in_own_namespace(), "needs root and mount namespaces")
class FullFileSystem(unittest.TestCase):
    def setUp(self):
        self.env = EmittraEnv()

    def tearDown(self):
        self.env.cleanup()

    def test_no_export_leaves_a_broken_file_or_loses_the_earlier_one(self):
        full = self.env.path("full")
        os.mkdir(full)
        r = subprocess.run(
            ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o size=64k emittra-full "$0" && exec "$@"',
             full, sys.executable, "-c", INSIDE, full, self.env.base, EMITTRA, EARLIER,
             json.dumps(EXPORTS)], capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stderr)
        files = sorted({args[-1] for args in EXPORTS.values()} | {"filler"})
        for option, (status, stderr, kept, listing) in json.loads(r.stdout).items():
            with self.subTest(export=option):
                self.assertEqual(status, 255, stderr)
                target = os.path.join(full, EXPORTS[option][-1])
                self.assertTrue(stderr.endswith(FAILURE[option].format(target)), stderr)
                self.assertEqual(kept, EARLIER)
                self.assertEqual(listing, files)


if __name__ == "__main__":
    unittest.main()
