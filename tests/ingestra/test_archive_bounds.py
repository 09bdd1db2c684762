"""Archives whose listing declares more than Ingestra unpacks (in bytes or in
entries) are refused before anything is unpacked, for uploaded projects (-q,
a zip with the archive password) and read-back device archives (-z, 7z)."""
import os
import unittest

from ingestra_env import ARCHIVE_PASSWORD, IngestraEnv, pack

MIB = 1 << 20
# The bounds of import/archiver.h.
MAX_UNPACKED = 256 * MIB
MAX_ENTRIES = 1000


class ArchiveBounds(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()

    def tearDown(self):
        self.env.cleanup()

    def files_in(self, *parts):
        found = []
        for _, _, files in os.walk(self.env.path(*parts)):
            found += files
        return found

    def test_archives_beyond_the_bounds_are_refused_before_unpacking(self):
        # Sparse files: the archives are a few kilobytes. Each of the two
        # large entries stays below the bound, together they pass it.
        large = {"device.xml": MAX_UNPACKED // 2 + MIB, "device1.xml": MAX_UNPACKED // 2}
        many = {"f%04d.xml" % i: "" for i in range(MAX_ENTRIES + 1)}
        cases = [
            ("-q", large, "entries unpack to more than %d bytes" % MAX_UNPACKED),
            ("-q", many, "more than %d entries" % MAX_ENTRIES),
            ("-z", {"device_rvlp_new.xml": MAX_UNPACKED + 1}, "entries unpack to more than"),
            ("-z", many, "more than %d entries" % MAX_ENTRIES),
        ]
        for option, files, refusal in cases:
            with self.subTest(option=option, refusal=refusal):
                if option == "-q":
                    source = pack(self.env.path("upload.pcf"), files, ARCHIVE_PASSWORD)
                    json = self.env.path("KVO", "tmp", "import.json")
                    r = self.env.run("-q", source, "pcf", json)
                    self.assertEqual(r.returncode, 22, r.stderr)
                    self.assertTrue(r.stderr.endswith("Could not inflate file!\n"), r.stderr)
                    self.assertFalse(os.path.exists(json))
                    folder = ("KVO", "tmp", "impProject")
                else:
                    source = pack(self.env.path("device_from_rvlp.7z"), files, kind="7z")
                    r = self.env.run("-z", source, "-p", "0x02")
                    self.assertEqual(r.returncode, 255, r.stderr)
                    self.assertTrue(r.stderr.endswith("exception: Unpacking parameters failed!\n"),
                                    r.stderr)
                    folder = ("KVO", "tmp", "RVLZipImport")
                self.assertIn("Refused: " + refusal, r.stdout)
                self.assertEqual(self.files_in(*folder), [])
                self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE "
                                               "transactionLock = 1"), [(0,)])


if __name__ == "__main__":
    unittest.main()
