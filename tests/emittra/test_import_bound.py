"""No export writes a file larger than an import reads: the real Emittra fails
instead, keeping the earlier file, and the real Ingestra reads every file that
Emittra wrote under the same bound."""
import glob
import os
import re
import subprocess
import unittest

from emittra_env import EMITTRA, EXPORTS, EmittraTestCase

BOUND_LINE = re.compile(r"cannot write .+: the file of (\d+) bytes would be larger than the "
                        r"(\d+) bytes an import reads\n\Z")
EARLIER = b"the earlier file\r\n"


class ImportBound(EmittraTestCase):
    def test_a_file_past_the_bound_is_never_written(self):
        # 17,000,000 bytes in one label: every export's device file passes 16 MiB.
        self.env.store_label("hex(zeroblob(8500000))")
        for option, args in EXPORTS.items():
            with self.subTest(export=option):
                target = self.env.write(args[-1], EARLIER)
                r = self.env.export(*args)
                self.assertEqual(r.returncode, 255, r.stdout)
                found = BOUND_LINE.match(r.stderr)
                self.assertIsNotNone(found, r.stderr)
                self.assertEqual(int(found.group(2)), 16 << 20)
                self.assertGreater(int(found.group(1)), 17000000)
                self.assertEqual(self.env.read(args[-1]), EARLIER)
                self.assertEqual(glob.glob(glob.escape(target) + ".partial*"), [])

    def test_export_and_import_agree_at_the_bound(self):
        self.env.store_label("'a label\nof two lines'")
        free = self.env.export("-x", "0", "free.xml")
        self.assertEqual(free.returncode, 0, free.stderr)
        size = os.path.getsize(self.env.path("free.xml"))
        for bound, written in ((size, True), (size - 1, False)):
            with self.subTest(bound=bound):
                environment = dict(os.environ, INGESTRA_MAX_XML_BYTES=str(bound))
                out = self.env.path("bound.xml")
                if os.path.exists(out):
                    os.remove(out)
                r = subprocess.run([EMITTRA, "-x", "0", out], cwd=self.env.base, env=environment,
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                   timeout=120)
                self.assertEqual(r.returncode == 0, written, r.stderr)
                self.assertEqual(os.path.exists(out), written)
                # Ingestra under the same bound takes what Emittra wrote, and
                # refuses the same file one byte sooner.
                imported = subprocess.run([self.env.program, "-i", "0", "0",
                                           self.env.path("free.xml")],
                                          cwd=self.env.base, env=environment,
                                          stdin=subprocess.DEVNULL, capture_output=True,
                                          text=True, timeout=120)
                self.assertEqual(imported.returncode == 0, written, imported.stderr)
                self.env.run("--revert")


if __name__ == "__main__":
    unittest.main()
