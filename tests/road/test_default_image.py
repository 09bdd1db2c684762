"""Lineward on a fresh installation, before Datagate has made a configuration
database: it builds the parameter image from the default-value database
(entry 0 for every channel, LED and function entry; relay cards, buttons and
windows entry by entry) and the simulated module receives it."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from installed_tree import install_tree  # noqa: E402
from link_rig import owns_listener, send_raw, start_link, wait_for  # noqa: E402
from road_support import require_programs  # noqa: E402

# word: value, from the installed defaults (device 0 only: one station)
EXPECTED_WORDS = [
    (0, 1),                       # station number
    (5, 0xFFFF), (7, 0xFFFF),     # reportingType 1 on all 48 channels
    (2, 0), (4, 0),               # normallyClosed 0
    (8, 0xFFFF), (11, 0),         # collective report group 1 only
    (17, 0xFFFF), (20, 0xFFFF),   # hornActivation 1
    (23, 0xFFFF),                 # reportActive 1
    (32, 0x0020),                 # horn 1 internal
    (33, 0x0103),                 # collectiveReportMode 1
    (42, 0x0102),                 # reset by button 1, acknowledge by button 0
    (51 + 47, 0), (99 + 47, 10),  # delay 0 and debounce 10 on the last channel
    (248 + 39, 0),                # relay card 39 inactive
    (344, 0x0907), (345, 0x0038), (346, 0x0080), (347, 0x0040), (349, 0),  # button functions
    (350, 0x0040),                # button 4 mutes
    (355, 0x0400), (356, 1), (357, 0),  # serial id 5 at 19200, Modbus slave 1
    (359, 0x0201),                # horn assignment masks
    (360 + 4 * 47, 0x1010), (361 + 4 * 47, 0x1010),  # LED colours of channel 48
    (552, 1),
]


class DefaultImage(unittest.TestCase):
    def setUp(self):
        require_programs(self, "Lineward")
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.tree = install_tree(os.path.join(self.tmp.name, "B"))
        self.module, self.lineward = start_link(self.tree, "COM1", {"config_type": 2},
                                                stdout=subprocess.DEVNULL, stderr="lineward.err")
        self.addCleanup(self.module.stop)
        self.addCleanup(self.lineward.stop)

    def test_image_from_the_default_values(self):
        self.assertFalse(os.path.exists(os.path.join(self.tree.cfg, "ZelConfig.db")))
        wait_for(lambda: owns_listener(self.lineward.proc.pid), 20, "Lineward to listen")
        self.assertEqual(send_raw(b"IniRvlComm1\0\0")[:1], b"\0")
        self.assertEqual(send_raw(b"WriRvlPAlt1\0\0"), struct.pack("<H", 0))
        block = self.module.block(0)
        self.assertIsNotNone(block, "the module received no station block")
        self.assertIsNone(self.module.block(1), "the defaults describe one station")
        for word, value in EXPECTED_WORDS:
            with self.subTest(word=word):
                self.assertEqual(struct.unpack_from("<H", block, 2 * word)[0], value)
        # relay card inputs and window channels are stored per entry
        self.assertEqual(list(block[438:478]), list(range(40)))
        self.assertEqual(list(block[658:688]), list(range(30)))
        err = self.lineward.tmp_file("lineward.err", "r")
        self.assertIn("could not open CONFIG_DB, trying to open CONFIG_DEFAULT_VALUES_DB : ", err)
        self.assertNotIn("Invalid argument", err, "a default that is not a number")


if __name__ == "__main__":
    unittest.main()
