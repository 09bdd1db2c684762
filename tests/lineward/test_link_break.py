"""A module that stops acknowledging: Lineward repeats its telegram about
every 4 to 5 seconds, six times, then counts the link as broken, marks every
value uncertain and raises its internal communication fault. This runs on
the real clock because the repeat timer counts real seconds."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from installtree import InstallTree  # noqa: E402
from lineward_support import dump_map  # noqa: E402
from link_rig import LinewardProcess, SimulatedModule, command, status_of, wait_for  # noqa: E402

INTERNAL_FAULT_CODE = 18  # fault entry 1's slot in the process image


class LinkBreakTest(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree().install_programs(("Lineward",))
        self.addCleanup(self.tree.cleanup)
        self.module = SimulatedModule(self.tree, "COM12", heartbeat=0)
        self.addCleanup(self.module.stop)
        self.lw = LinewardProcess(self.tree).start()
        self.addCleanup(self.lw.stop)

    def test_unacknowledged_telegram_is_repeated_six_times_then_the_link_breaks(self):
        self.assertEqual(len(command(b"IniRvlComm", b"12\0")), 44)
        wait_for(lambda: dump_map(command(b"GetZelData"))[(255, 0)][0] == 33, 30, "normal operation")
        image = dump_map(command(b"GetZelData"))
        self.assertEqual(image[(64, 0)], (0, 0))  # no collective fault yet

        self.module.set("withhold_acks", -1)
        self.assertEqual(status_of(command(b"SetZelData", b"\x05\x07\x09")), 0)
        wait_for(lambda: dump_map(command(b"GetZelData"))[(255, 0)][0] == 0, 120, "the broken link")

        log = self.lw.tmp_file("comm.log")
        counts = [int(c) for c in re.findall(rb"TX:Warten auf REPEAT-TELEGRAMM -> Count: (\d+)\r\n", log)]
        self.assertEqual(counts, [0, 1, 2, 3, 4, 5])
        stamps = re.findall(rb"(\d\d:\d\d:\d\d\.\d{3}):: TX:Warten auf REPEAT", log)
        print("repeats at", b" ".join(stamps).decode())  # for the record, not judged
        self.assertIn(b"TX:MAX Anzahl REPEAT-TELEGRAMM ereicht 6\n", log)
        self.assertIn(b" INTERNER_COM_FEHLER --> Set Quality Unsicher\r\n", log)
        self.assertGreaterEqual(self.module.state()["withheld"], 7)  # the telegram and 6 repeats

        image = dump_map(command(b"GetZelData"))
        for (kind, number), (value, status) in image.items():
            if kind in (1, 2, 4, 16, 32, 128):
                self.assertEqual(status, 192, (kind, number))
        self.assertEqual(image[(64, 0)][0], 1)                     # collective fault
        self.assertEqual(image[(64, INTERNAL_FAULT_CODE)][0], 1)   # internal communication fault
        self.assertTrue(self.lw.running())


if __name__ == "__main__":
    unittest.main()
