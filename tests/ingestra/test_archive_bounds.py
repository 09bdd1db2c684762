"""Archives whose listing declares more than Ingestra unpacks (in bytes, per
entry or in entries), that leave a size undeclared, or that are of another
kind than the one expected are refused before anything is unpacked, for
uploaded projects (-q, a zip with the archive password) and read-back device
archives (-z, 7z)."""
import bz2
import lzma
import os
import unittest
import zlib

from ingestra_env import ARCHIVE_PASSWORD, IngestraEnv, pack

MIB = 1 << 20
# The bounds of import/archiver.h and import/xml_file.h.
MAX_UNPACKED = 64 * MIB
MAX_ENTRIES = 1000
MAX_XML = 16 * MIB


def zeros_stream(compressor, size):
    """`size` zero bytes through a streaming compressor: a few kilobytes."""
    chunk = bytes(MIB)
    parts = [compressor.compress(chunk) for _ in range(size // MIB)]
    return b"".join(parts) + compressor.compress(bytes(size % MIB)) + compressor.flush()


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

    def assert_refused(self, option, source, refusal):
        """Runs -q or -z on `source`: refused with `refusal`, nothing unpacked,
        no row written."""
        if option == "-q":
            json = self.env.path("KVO", "tmp", "import.json")
            r = self.env.run("-q", source, "pcf", json)
            self.assertEqual(r.returncode, 22, r.stderr)
            self.assertTrue(r.stderr.endswith("Could not inflate file!\n"), r.stderr)
            self.assertFalse(os.path.exists(json))
            folder = ("KVO", "tmp", "impProject")
        else:
            r = self.env.run("-z", source, "-p", "0x02")
            self.assertEqual(r.returncode, 255, r.stderr)
            self.assertTrue(r.stderr.endswith("exception: Unpacking parameters failed!\n"),
                            r.stderr)
            folder = ("KVO", "tmp", "RVLZipImport")
        self.assertIn("Refused: " + refusal, r.stdout)
        self.assertEqual(self.files_in(*folder), [])
        self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE "
                                       "transactionLock = 1"), [(0,)])

    def test_archives_beyond_the_bounds_are_refused_before_unpacking(self):
        # Sparse files: the archives are a few kilobytes. Each large entry
        # stays within the bound of one file, together they pass the bound of
        # all; one entry just above the bound of one file is refused alone.
        large = {"device%d.xml" % i: MAX_XML for i in range(1, 4)}
        large.update({"device.xml": MAX_XML, "system-config.xml": 1})
        many = {"f%04d.xml" % i: "" for i in range(MAX_ENTRIES + 1)}
        above = "entry larger than %d bytes: " % MAX_XML
        cases = [
            ("-q", large, "entries unpack to more than %d bytes" % MAX_UNPACKED),
            ("-q", {"device.xml": MAX_XML + 1}, above + "device.xml"),
            ("-q", many, "more than %d entries" % MAX_ENTRIES),
            ("-z", {"device_rvlp_new.xml": MAX_XML + 1}, above + "device_rvlp_new.xml"),
            ("-z", large, "entries unpack to more than %d bytes" % MAX_UNPACKED),
            ("-z", many, "more than %d entries" % MAX_ENTRIES),
        ]
        for option, files, refusal in cases:
            with self.subTest(option=option, refusal=refusal):
                if option == "-q":
                    source = pack(self.env.path("upload.pcf"), files, ARCHIVE_PASSWORD)
                else:
                    source = pack(self.env.path("device_from_rvlp.7z"), files, kind="7z")
                self.assert_refused(option, source, refusal)

    def test_single_stream_files_are_not_unpacked(self):
        # The archiver opens them too; none declares the size it unpacks to
        # (gzip's only modulo 2^32).
        size = MAX_UNPACKED + MIB
        streams = {
            "bzip2": zeros_stream(bz2.BZ2Compressor(9), size),
            "gzip": zeros_stream(zlib.compressobj(9, zlib.DEFLATED, 31), size),
            "xz": zeros_stream(lzma.LZMACompressor(), size),
        }
        for kind, data in streams.items():
            for option, name, expected in (("-q", "upload.pcf", "zip"),
                                           ("-z", "device_from_rvlp.7z", "7z")):
                with self.subTest(kind=kind, option=option):
                    source = self.env.write(name, data)
                    self.assert_refused(option, source, "archive type %s, not %s" % (kind, expected))

    def test_a_damaged_archive_leaves_nothing_unpacked(self):
        # A byte of the first entry's packed data turned: the archiver writes
        # part of it before it finds the damage.
        text = "".join(str(i) for i in range(3000))
        files = {"device.xml": text, "device_rvlp_new.xml": text, "meta": "x"}
        for option, source, folder in (
                ("-q", pack(self.env.path("upload.pcf"), files, ARCHIVE_PASSWORD), "impProject"),
                ("-z", pack(self.env.path("device_from_rvlp.7z"), files, kind="7z"),
                 "RVLZipImport")):
            with self.subTest(option=option):
                with open(source, "r+b") as f:
                    f.seek(200)
                    byte = f.read(1)
                    f.seek(200)
                    f.write(bytes([byte[0] ^ 0xFF]))
                if option == "-q":
                    r = self.env.run("-q", source, "pcf", self.env.path("KVO", "tmp", "import.json"))
                    self.assertEqual(r.returncode, 22, r.stdout + r.stderr)
                else:
                    r = self.env.run("-z", source, "-p", "0x02")
                    self.assertEqual(r.returncode, 255, r.stdout + r.stderr)
                self.assertEqual(self.files_in("KVO", "tmp", folder), [])

    def test_an_archive_of_the_other_kind_is_refused(self):
        files = {"device.xml": "<Config/>", "device_rvlp_new.xml": "<Config/>"}
        self.assert_refused("-q", pack(self.env.path("upload.pcf"), files, kind="7z"),
                            "archive type 7z, not zip")
        self.assert_refused("-z", pack(self.env.path("device_from_rvlp.7z"), files),
                            "archive type zip, not 7z")


if __name__ == "__main__":
    unittest.main()
