"""A node-format import writes only into devices 0 to 3 and within a system
node's size: a destination or an entry of the file outside them fails with
the text of -f before anything is written. The real Ingestra on real
database files."""
import unittest

from ingestra_env import IngestraEnv, device_config, node_format

EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock"
TIME = ("time", "/system/time", {0: {"timeZone": "CET"}})


class NodeFormatDeviceRanges(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()

    def tearDown(self):
        self.env.cleanup()

    def test_outside_the_devices_or_a_system_nodes_size_nothing_is_written(self):
        device1 = self.env.write("device1.xml", device_config(1, 290))
        # A valid node before the one that points beyond the range.
        device4 = self.env.write("device4.xml", node_format([TIME, ("deviceConfigurations",
                                 "/devices/deviceConfigurations", {4: {"deviceName": "fifth"}})]))
        button24 = self.env.write("button24.xml", node_format([
            ("buttons", "/devices/buttons", {0: {"buttonLabel": "first"}, 24: {"buttonLabel": "x"}})]))
        horn2 = self.env.write("horn2.xml", node_format([
            TIME, ("hornControl", "/system/hornControl", {1: {"hornInternal": "0"}, 2: {"hornInternal": "0"}})]))
        before = self.env.rows(EVERY_ROW)
        for args, failure in (
                (["1", "7", device1], "only device indices 0-3 allowed"),
                (["ALL", "ALL", device4],
                 "list index 4 of /devices/deviceConfigurations: only device indices 0-3 allowed"),
                (["0", "ALL", button24], "list index 24 of /devices/buttons: only device indices 0-3 allowed"),
                (["ALL", "ALL", horn2], "list index 2 of /system/hornControl: only list indices 0-1 allowed"),
                (["SYSTEM", "SYSTEM", horn2],
                 "list index 2 of /system/hornControl: only list indices 0-1 allowed")):
            with self.subTest(args=args[:2], file=args[2]):
                r = self.env.run("-p", "11", "-i", *args, "--commit")
                self.assertEqual(r.returncode, 255, r.stdout)
                self.assertEqual(r.stderr, "exception: %s\n" % failure)
                self.assertEqual(self.env.rows(EVERY_ROW), before)


if __name__ == "__main__":
    unittest.main()
