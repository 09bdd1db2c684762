"""Every text that XML can carry comes back from each export of the real
Emittra as it was stored, read by the real Ingestra: a carriage return (which
a reader takes for a line feed when it stands bare in the file) and a double
quote in a value that the device template puts into an attribute."""
import sqlite3
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import IngestraEnv

# (node path, list index, key): stored value.
STORED = {
    ("/devices/reportingChannels", 1, "label"): "lone\rcarriage return",
    ("/devices/reportingChannels", 2, "label"): "two\r\nlines",
    ("/devices/reportingChannels", 3, "label"): "line\nfeed\tand tab",
    ("/devices/deviceConfigurations", 0, "deviceName"): 'Zone "2" <&>',
    # An attribute of the device file.
    ("/protocols/IEC60870_serverLinks", 0, "linkAddressLength"): '1"',
}


class ValuesReadBack(EmittraTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        db = sqlite3.connect(cls.env.config)
        for (path, index, key), value in STORED.items():
            db.execute("UPDATE dataItems SET value = ? WHERE key = ? AND listIndex = ? AND "
                       "nodeId = (SELECT nodeId FROM nodes WHERE nodePath = ?)",
                       (value, key, index, path))
        db.commit()
        db.close()

    def test_each_export_is_read_back_as_stored(self):
        # export, Ingestra's runs on it in a fresh tree, the state read, the nodes compared
        trips = [
            (("-x", "0", "out.xml"), [("-p", "11", "-i", "0", "0", "{}", "--commit")], 0, "/devices"),
            (("-w", "0", "out.xml"), [("-p", "11", "-i", "0", "0", "{}", "--commit")], 0, "/"),
            (("-p", "out.pcf"), [("-p", "11", "-q", "{}", "pcf", "import.json"),
                                 ("-p", "11", "-r", "sys;dev=0>0o")], 0, "/"),
            (("-z", "out.7z"), [("-z", "{}", "-p", "0x02")], 1, "/"),
        ]
        for export, runs, lock, nodes in trips:
            with self.subTest(export=export[0]):
                r = self.env.export(*export)
                self.assertEqual(r.returncode, 0, r.stderr)
                reader = IngestraEnv()
                try:
                    for run in runs:
                        args = [a.format(self.env.path(export[-1])) for a in run]
                        r = reader.run(*args)
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    for (path, index, key), value in STORED.items():
                        if path.startswith(nodes):
                            self.assertEqual(reader.value(path, index, key, lock=lock), value,
                                             (path, index, key))
                finally:
                    reader.cleanup()


if __name__ == "__main__":
    unittest.main()
