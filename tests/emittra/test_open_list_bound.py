"""An open list holds at most 2,048 entries: a configuration with that many
server and client objects, each of the template object's full form, goes
through every export of the real Emittra and back through the real
Ingestra; one object more is refused by the imports and by the real Datagate
before anything is written."""
import shutil
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import meta, pack, ARCHIVE_PASSWORD

BOUND = 2048
SERVER, CLIENT = "/protocols/IEC60870_serverObjects", "/protocols/IEC60870_clientObjects"
OBJECT_ROWS = ("SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d JOIN nodes n USING (nodeId) "
               "WHERE n.nodePath IN ('%s', '%s') AND d.transactionLock IN (0, 7) ORDER BY 1, 2, 3"
               % (SERVER, CLIENT))
EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock, value"


def refusal(path):
    return "exception: list index %d of %s: only list indices 0-%d allowed\n" % (BOUND, path, BOUND - 1)


class OpenListBound(EmittraTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.env
        env.pristine = env.path("pristine.db")
        shutil.copy(env.config, env.pristine)
        # The template object (entry 0) at every list index, each with an id and address of its own.
        env.sql("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %d) "
                "INSERT INTO dataItems SELECT d.nodeId, k.i, d.key, d.value, d.type, 0 FROM dataItems d "
                "JOIN nodes n USING (nodeId), k WHERE n.nodePath IN ('%s', '%s') AND d.listIndex = 0;"
                "UPDATE dataItems SET value = listIndex + 1 WHERE key IN ('id', 'ioa') AND nodeId IN "
                "(SELECT nodeId FROM nodes WHERE nodePath IN ('%s', '%s'));"
                % (BOUND - 1, SERVER, CLIENT, SERVER, CLIENT))
        env.objects = env.rows(OBJECT_ROWS)
        assert len(env.objects) == 2 * BOUND * 17
        for args in (("-x", "SYSTEM", "system.xml"), ("-w", "0", "device.xml"), ("-p", "project.pcf"),
                     ("-z", "parameters.7z")):
            r = env.export(*args)
            assert r.returncode == 0, r.stderr

    def target(self):
        """A database with the system and device 0 at their defaults."""
        target = self.env.path("target.db")
        shutil.copy(self.env.pristine, target)
        return target

    def test_every_export_imports_back(self):
        for name, runs in (
                ("-x", [["-p", "11", "-i", "SYSTEM", "SYSTEM", "system.xml", "--commit"]]),
                ("-w", [["-p", "11", "-i", "0", "0", "device.xml", "--commit"]]),
                ("-p", [["-q", "project.pcf", "pcf", "KVO/tmp/import.json"], ["-p", "11", "-r", "sys;dev=0>0o"]]),
                ("-z", [["-p", "2", "-z", "parameters.7z", "--commit"]])):
            with self.subTest(export=name):
                target = self.target()
                for args in runs:
                    r = self.env.run("-c", target, *args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.env.rows(OBJECT_ROWS, path=target), self.env.objects)

    def test_one_object_more_is_refused(self):
        system = self.env.read("system.xml").decode()
        at = system.index("</node>", system.index('path="%s"' % SERVER))
        system = system[:at] + ('<struct listIndex= "%d"><key-value-pair><key>id</key><value>9999</value>'
                                "</key-value-pair></struct>" % BOUND) + system[at:]
        self.env.write("system2049.xml", system)
        device = self.env.read("device.xml").decode()
        at = device.index("<clientIecObjekt ")
        device = device[:at] + '<clientIecObjekt id="9999"/>' + device[at:]
        self.env.write("device2049.xml", device)
        project = {"system-config.xml": system}
        project["meta"] = meta(project)
        pack(self.env.path("project2049.pcf"), project, password=ARCHIVE_PASSWORD)

        target = self.target()
        before = self.env.rows(EVERY_ROW, path=target)
        for name, runs, failure in (
                ("-i node-format", [["-i", "SYSTEM", "SYSTEM", "system2049.xml", "--commit"]], refusal(SERVER)),
                ("-i first-generation", [["-i", "0", "0", "device2049.xml", "--commit"]], refusal(CLIENT)),
                ("-r", [["-q", "project2049.pcf", "pcf", "KVO/tmp/import.json"], ["-r", "sys"]], refusal(SERVER))):
            with self.subTest(name):
                for args in runs[:-1]:
                    self.assertEqual(self.env.run("-c", target, *args).returncode, 0)
                r = self.env.run("-c", target, "-p", "11", *runs[-1])
                self.assertEqual(r.returncode, 255, r.stderr)
                self.assertTrue(r.stderr.endswith(failure), r.stderr)  # -r names its steps first
                self.assertEqual(self.env.rows(EVERY_ROW, path=target), before)

        before = self.env.rows(EVERY_ROW)
        for path in (SERVER, CLIENT):
            with self.subTest("Datagate", node=path):
                reply = self.env.datagate("setDataByNodePath", nodePath=path, data=[
                    {"listIndex": BOUND - 1, "data": {"ioa": "1"}}, {"listIndex": BOUND, "data": {"ioa": "1"}}])
                self.assertEqual(reply["error"], {"err_code": "SYSTEM_ERROR002", "err_msg": refusal(path)[11:-1]})
                self.assertEqual(self.env.rows(EVERY_ROW), before)


if __name__ == "__main__":
    unittest.main()
