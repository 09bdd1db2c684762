"""IEC objects whose entries hold different keys come back from each device-file
export of the real Emittra (-w, the device file inside -p, -z) each with its
own values, read by the real Ingestra: an entry without channelNr takes no
other entry's, and an entry holding only channelNr keeps it."""
import os
import sqlite3
import subprocess
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import ARCHIVE_PASSWORD, IngestraEnv

NODES = ("/protocols/IEC60870_serverObjects", "/protocols/IEC60870_clientObjects")

# Entries after the installation's template entry 0: {key: value}; the keys
# not named are copied from entry 0, None leaves the key out.
ENTRIES = [
    {"id": "5", "channelNr": None, "ioa": "105"},
    {"id": "6", "channelNr": "601", "ioa": "106"},
    "only channelNr 999",
]


class SparseObjectsReadBack(EmittraTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        db = sqlite3.connect(cls.env.config)
        cls.stored = {}
        for path in NODES:
            node = db.execute("SELECT nodeId FROM nodes WHERE nodePath = ?", (path,)).fetchone()[0]
            template = dict(db.execute("SELECT key, value FROM dataItems WHERE nodeId = ? AND listIndex = 0 "
                                       "AND transactionLock = 0", (node,)).fetchall())
            objects = []
            for index, entry in enumerate(ENTRIES, start=1):
                if isinstance(entry, str):
                    values = {"channelNr": "999"}
                else:
                    values = dict(template, **entry)
                    values = {k: v for k, v in values.items() if v is not None}
                db.executemany("INSERT INTO dataItems VALUES (?, ?, ?, ?, 'int', 0)",
                               [(node, index, k, v) for k, v in values.items()])
                objects.append(values)
            cls.stored[path] = objects
        db.commit()
        db.close()

    def device_file_of(self, export):
        """The device file the export wrote: -p's device.xml is unpacked."""
        if export[0] != "-p":
            return self.env.path(export[-1])
        subprocess.run(["7z", "e", "-y", "-p" + ARCHIVE_PASSWORD, self.env.path(export[-1]), "device.xml",
                        "-o" + self.env.tmp], check=True, capture_output=True, timeout=120)
        return os.path.join(self.env.tmp, "device.xml")

    def test_each_object_keeps_its_own_values(self):
        # export, Ingestra's run on its device file in a fresh tree, the state it reads
        write = ("-p", "11", "-i", "0", "0", "{}", "--commit")
        trips = [(("-w", "0", "out.xml"), write, 0), (("-p", "out.pcf"), write, 0),
                 (("-z", "out.7z"), ("-z", "{}", "-p", "0x02"), 1)]
        for export, run, lock in trips:
            with self.subTest(export=export[0]):
                r = self.env.export(*export)
                self.assertEqual(r.returncode, 0, r.stderr)
                reader = IngestraEnv()
                try:
                    r = reader.run(*[a.format(self.device_file_of(export)) for a in run])
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    for path, objects in self.stored.items():
                        # the template entry is skipped: object k lands at list index k
                        for k, values in enumerate(objects):
                            read = dict(reader.rows(
                                "SELECT d.key, d.value FROM dataItems d JOIN nodes n USING (nodeId) "
                                "WHERE n.nodePath = ? AND d.listIndex = ? AND d.transactionLock = ?",
                                (path, k, lock)))
                            for key, value in values.items():
                                self.assertEqual(read.get(key), value, (path, k, key))
                            if "channelNr" not in values:
                                self.assertEqual(read.get("channelNr"), "", (path, k))
                finally:
                    reader.cleanup()


if __name__ == "__main__":
    unittest.main()
