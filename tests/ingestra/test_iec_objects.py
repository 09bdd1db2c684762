"""A later first-generation import of device 0 replaces the IEC objects that
an earlier one left pending: a file with objects, then one without, before a
commit, leaves both object nodes holding the installation's template. In one
run, across two -i runs and across two archive read-backs (-z). The real
Ingestra and 7z on real database files."""
import unittest

from ingestra_env import IngestraEnv, pack

OBJECT_ROWS = ("SELECT n.nodePath, d.listIndex, d.key, d.value, d.transactionLock FROM dataItems d "
               "JOIN nodes n USING (nodeId) WHERE n.nodePath IN ('/protocols/IEC60870_serverObjects', "
               "'/protocols/IEC60870_clientObjects') ORDER BY 1, 2, 3, 5")


def device_file(objects):
    return ('<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig/><protocols>'
            '<protocol type="IEC101-104">%s</protocol></protocols></Config>' % objects)


WITH_OBJECTS = device_file('<iecObjekt id="5" channelNr="3"><ioa>105</ioa></iecObjekt>'
                           '<clientIecObjekt id="7"><ioa>107</ioa></clientIecObjekt>')
WITHOUT_OBJECTS = device_file("")


class LaterImportReplacesPendingObjects(unittest.TestCase):
    def test_a_file_without_objects_after_one_with_objects(self):
        for name, runs in (
                ("one run", [["-p", "11", "-i", "0", "0", "a.xml", "-i", "0", "0", "b.xml", "--commit"]]),
                ("two runs", [["-p", "2", "-i", "0", "0", "a.xml"], ["-p", "2", "-i", "0", "0", "b.xml"],
                              ["--commit"]]),
                ("two read-backs", [["-p", "2", "-z", "a.7z"], ["-p", "2", "-z", "b.7z"], ["--commit"]])):
            with self.subTest(name):
                env = IngestraEnv()
                self.addCleanup(env.cleanup)
                template = env.rows(OBJECT_ROWS)
                self.assertEqual(len(template), 2 * 17)
                for file, text in (("a", WITH_OBJECTS), ("b", WITHOUT_OBJECTS)):
                    env.write(file + ".xml", text)
                    pack(env.path(file + ".7z"), {"device_rvlp_new.xml": text}, kind="7z")
                for args in runs:
                    r = env.run(*args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(env.rows(OBJECT_ROWS), template)

if __name__ == "__main__":
    unittest.main()
