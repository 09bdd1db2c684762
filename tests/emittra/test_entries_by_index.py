"""Every list of a device file carries each entry at its own place: element k
of a device list is list index d * structsPerDevice + k, of a system list list
index k. A configuration that misses an entry of that range, or a key the
device file reads there, fails each device-file export of the real Emittra
(-w, the device file inside -p, -z) with one line naming node, list index and
key, and keeps the earlier file; once every entry is there again the export
gives the bytes it gave before, and the real Ingestra reads each entry back
at its own list index. The entries are written as a user would, through the
real Datagate."""
import os
import re
import shutil
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import IngestraEnv

# The device and system lists the device template reads by position.
FAMILIES = (
    "/devices/reportingChannels", "/devices/functionRelays", "/devices/buttons", "/devices/functionInputs",
    "/devices/relayCards", "/devices/analogInputs", "/devices/ledColors", "/devices/buttonColors",
    "/devices/windowConfigurations", "/system/logicFormulas", "/system/deviceErrors", "/system/hornControl",
    "/communication/ethernetInterfaces", "/communication/serial", "/protocols/IEC60870_serverLinks",
    "/protocols/IEC60870_clientLinksPerLink",
)
EXPORTS = (("-w", "0", "out.xml"), ("-p", "out.pcf"), ("-z", "out.7z"))
EARLIER = b"the file of an earlier export"


class EntriesByIndex(EmittraTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.env.pristine = cls.env.path("pristine.db")
        shutil.copy(cls.env.config, cls.env.pristine)
        r = cls.env.export("-w", "0", "before.xml")
        assert r.returncode == 0, r.stderr
        cls.before = cls.env.read("before.xml")

    def setUp(self):
        shutil.copy(self.env.pristine, self.env.config)

    def range_of(self, path):
        """The list indexes device 0's file reads of the node."""
        (system, per_device, size), = self.env.rows(
            "SELECT systemParameters, structsPerDevice, arraySize FROM nodes WHERE nodePath = ?", (path,))
        return list(range(size if system else per_device))

    def entries(self, path, indexes):
        """{list index: {key: value}} as the pristine store holds them."""
        found = {}
        for index, key, value in self.env.rows(
                "SELECT d.listIndex, d.key, d.value FROM dataItems d JOIN nodes n USING (nodeId) "
                "WHERE n.nodePath = ? AND d.transactionLock = 0", (path,), path=self.env.pristine):
            if index in indexes:
                found.setdefault(index, {})[key] = value
        return found

    def store(self, path, entries, delete=False):
        """Through Datagate: the node deleted (when asked), the entries set, committed."""
        ok = lambda action: {"action": action, "status": "ok"}  # noqa: E731
        if delete:
            self.assertEqual(self.env.datagate("deleteDataByNodePath", nodePath=path), ok("deleteDataByNodePath"))
        self.assertEqual(self.env.datagate("setDataByNodePath", nodePath=path, data=[
            {"listIndex": i, "data": d} for i, d in sorted(entries.items(), reverse=True)]),
            ok("setDataByNodePath"))
        self.assertEqual(self.env.datagate("commit"), ok("commit"))

    def assert_exports_fail(self, failure):
        """Each device-file export fails with `failure` (a pattern of the
        text after "error in database: ") and leaves the earlier file alone."""
        for export in EXPORTS:
            target = self.env.write(export[-1], EARLIER)
            r = self.env.export(*export)
            self.assertEqual(r.returncode, 255, (export, r.stdout))
            self.assertRegex(r.stderr, r"\Aerror in database: %s\n\Z" % failure, export)
            self.assertEqual(self.env.read(export[-1]), EARLIER, export)
            folder = os.path.dirname(target)
            self.assertEqual([n for n in os.listdir(folder) if n.startswith(export[-1] + ".")], [], export)

    def test_entries_3_and_7_alone_are_no_device_file(self):
        for path in FAMILIES:
            with self.subTest(path=path):
                self.setUp()
                indexes = self.range_of(path)
                last = indexes[-1]
                # two entries of the range, each with all its keys; the first missing one is named
                kept = [i for i in (3, 7) if i <= last] or [last]
                self.store(path, self.entries(path, kept), delete=True)
                self.assert_exports_fail(r"list index 0 of %s is missing: the device file reads the key \w+ "
                                         r"at each list index 0-%d" % (re.escape(path), last))

                # The rest of the range back: the same bytes as before the deletion,
                # and the import takes every entry back at its own list index.
                pristine = self.entries(path, indexes)
                self.store(path, {i: pristine[i] for i in indexes if i not in kept})
                r = self.env.export("-w", "0", "out.xml")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.env.read("out.xml"), self.before)
                reader = IngestraEnv()
                try:
                    r = reader.run("-p", "11", "-i", "0", "0", self.env.path("out.xml"), "--commit")
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    for index in kept:
                        for key, value in pristine[index].items():
                            self.assertEqual(reader.value(path, index, key), value, (index, key))
                finally:
                    reader.cleanup()

    def test_an_entry_without_a_key_the_device_file_reads_is_named(self):
        # node, the entry, the key it lacks
        cases = (
            ("/devices/relayCards", 5, "input"),
            ("/devices/reportingChannels", 47, "label"),
            ("/system/deviceErrors", 2, "outputToProtocol"),
            ("/system/hornControl", 1, "hornInternal"),
            ("/communication/ethernetInterfaces", 1, "ipAddress"),
        )
        for path, index, key in cases:
            with self.subTest(path=path):
                self.setUp()
                indexes = self.range_of(path)
                entries = self.entries(path, indexes)
                del entries[index][key]
                self.store(path, entries, delete=True)
                self.assert_exports_fail(r"list index %d of %s lacks the key %s: the device file reads it at "
                                         r"each list index 0-%d" % (index, re.escape(path), key, indexes[-1]))


if __name__ == "__main__":
    unittest.main()
