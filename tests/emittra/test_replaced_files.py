"""Each export replaces its file through a file of its own run: exports at
once to one target leave a whole file that one of them wrote, a link planted
at any name beside the target is never followed, and the target keeps its
mode. The real Emittra on real database files, with the real 7z."""
import glob
import os
import re
import stat
import subprocess
import unittest
import xml.dom.minidom

from emittra_env import EMITTRA, EXPORTS, EmittraTestCase

STAMP = re.compile(rb"<!-- generated on [^>]* -->")
ROUNDS = 8


def unstamped(data):
    return STAMP.sub(b"", data)


class ReplacedFiles(EmittraTestCase):
    def mode(self, name):
        return stat.S_IMODE(os.lstat(self.env.path(name)).st_mode)

    def partial_files(self):
        return sorted(glob.glob(self.env.path("*.partial*")))

    def test_exports_at_once_to_one_target_leave_one_whole_export(self):
        # A long label makes each write take long enough for the runs to overlap.
        self.env.store_label("hex(zeroblob(1500000))")
        runs = {"ALL": ("-x", "ALL"), "0": ("-x", "0"), "w": ("-w", "0")}
        alone = {}
        for name, args in runs.items():
            r = self.env.export(*args, "alone-%s.xml" % name)
            self.assertEqual(r.returncode, 0, r.stderr)
            alone[name] = unstamped(self.env.read("alone-%s.xml" % name))
        for pair in (("ALL", "0"), ("0", "w")):
            for round_ in range(ROUNDS):
                with self.subTest(pair=pair, round=round_):
                    started = [subprocess.Popen([EMITTRA, *runs[name], "t.xml"], cwd=self.env.base,
                                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.PIPE) for name in pair]
                    ended = [(p.wait(timeout=300), p.stderr.read()) for p in started]
                    for p in started:
                        p.stderr.close()
                    self.assertEqual(ended, [(0, b"")] * 2)
                    written = self.env.read("t.xml")
                    xml.dom.minidom.parseString(written)
                    self.assertIn(unstamped(written), [alone[name] for name in pair])
                    self.assertEqual(self.partial_files(), [])

    def test_a_link_at_any_name_beside_the_target_is_left_untouched(self):
        victim = self.env.write("victim", "kept\n")
        for option, args in EXPORTS.items():
            with self.subTest(export=option):
                target = self.env.path(args[-1])
                # The names a run beside the target used or might use.
                links = [target + ".partial", target + ".partial-AAAAAA", target + ".tmp"]
                for link in links:
                    os.symlink(victim, link)
                try:
                    r = self.env.export(*args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    for link in links:
                        self.assertEqual(os.readlink(link), victim)
                    self.assertEqual(self.env.read("victim"), b"kept\n")
                    self.assertTrue(stat.S_ISREG(os.lstat(target).st_mode))
                finally:
                    for link in links:
                        if os.path.lexists(link):
                            os.unlink(link)
                self.assertEqual(self.partial_files(), [])

    def test_a_target_keeps_its_mode_within_its_kind_and_a_new_file_gets_the_mode_of_its_kind(self):
        umask = os.umask(0o022)
        os.umask(umask)
        new_text = 0o666 & ~umask
        new_archive = 0o640 & ~umask   # an archive carries the whole configuration
        for option, args in EXPORTS.items():
            with self.subTest(export=option):
                target = args[-1]
                if os.path.exists(self.env.path(target)):
                    os.unlink(self.env.path(target))
                r = self.env.export(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.mode(target), new_archive if option in ("-p", "-z") else new_text)
                for kept in (0o600, 0o644):
                    os.chmod(self.env.path(target), kept)
                    r = self.env.export(*args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    # An archive that was more open is narrowed to the working mode.
                    self.assertEqual(self.mode(target), kept & 0o640 if option in ("-p", "-z") else kept)


if __name__ == "__main__":
    unittest.main()
