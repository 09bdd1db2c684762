"""A stored value that no XML document can carry fails every export of the
real Emittra, naming where it is stored, and leaves the earlier file; what a
clean database exports the real Ingestra reads back (the -x, -w and -p round
trips stand in tests/ingestra and tests/firstgen, -z here)."""
import glob
import os
import unittest

from emittra_env import EXPORTS, EmittraTestCase

CHANNELS = "/devices/reportingChannels"
# The bytes stored between "ab" and "c" of one label.
UNWRITABLE = {
    "NUL": "00",
    "ESC": "1b",
    "U+0001": "01",
    "U+FFFE": "efbfbe",
    "invalid UTF-8": "ff",
}
EARLIER = b"the earlier file\r\n"


class UnwritableValues(EmittraTestCase):
    def store_label(self, hex_bytes):
        self.env.store_label("CAST(X'6162%s63' AS TEXT)" % hex_bytes)

    def test_every_export_fails_naming_the_value_and_keeps_the_earlier_file(self):
        for kind, hex_bytes in UNWRITABLE.items():
            self.store_label(hex_bytes)
            for option, args in EXPORTS.items():
                with self.subTest(character=kind, export=option):
                    target = self.env.write(args[-1], EARLIER)
                    r = self.env.export(*args)
                    self.assertEqual(r.returncode, 255, r.stdout)
                    self.assertEqual(r.stderr, "error in database: the value of %s[5].label holds a "
                                     "character that XML cannot carry (byte 2)\n" % CHANNELS)
                    self.assertEqual(self.env.read(args[-1]), EARLIER)
                    self.assertEqual(glob.glob(glob.escape(target) + ".partial*"), [])

    def test_a_device_archive_of_a_clean_database_is_read_back_by_ingestra(self):
        self.store_label("")
        name = "Zone <1> & \"2\" ÄÖü"
        self.env.sql("UPDATE dataItems SET value = '%s' WHERE key = 'deviceName' AND listIndex = 0"
                     % name)
        r = self.env.export("-z", "KVO/tmp/device_from_rvlp.7z")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = self.env.run("-z", self.env.path("KVO", "tmp", "device_from_rvlp.7z"), "-p", "0x02")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.env.value("/devices/deviceConfigurations", 0, "deviceName", lock=1), name)
        self.assertEqual(self.env.value(CHANNELS, 5, "label", lock=1), "abc")
        self.env.run("--revert")


if __name__ == "__main__":
    unittest.main()
