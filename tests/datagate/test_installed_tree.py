"""Datagate on the installation's own default-value database (the whole
node tree): creation of the configuration database at start, device
defaults and the factory reset."""
import json
import os
import sqlite3
import unittest

from datagate_env import ADMIN_SID, ROOT, SCHEMA, DatagateTree, post, query, split_reply

DEFAULT_VALUES_SQL = os.path.join(ROOT, "installation", "default_values.sql")
TYPES = "/devices/deviceConfigurations"


@unittest.skipUnless(os.path.exists(DEFAULT_VALUES_SQL), "no installation node tree")
class InstalledTree(unittest.TestCase):
    def setUp(self):
        self.env = DatagateTree(config_sql=None)
        os.unlink(self.env.defaults)

        db = sqlite3.connect(self.env.defaults)
        with open(SCHEMA) as schema, open(DEFAULT_VALUES_SQL) as values:
            db.executescript(schema.read() + values.read())
        db.close()
        self.responder = self.env.responder().start()

    def tearDown(self):
        self.responder.stop()
        self.env.cleanup()

    def call(self, action, **keys):
        reply = post(self.responder.socket_path, json.dumps(dict(keys, sid=ADMIN_SID, action=action)))
        return json.loads(split_reply(reply.stdout)[1])

    def rows(self, sql):
        return query(self.env.config, sql)

    def test_start_fill_and_factory_reset(self):
        self.assertIn("deviceConfigurations", self.call("getChannelsPerDevice"))  # created by now
        system = self.rows("SELECT count(*) FROM dataItems")[0][0]
        self.assertGreater(system, 0)
        self.assertEqual(self.rows("SELECT count(*) FROM dataItems d JOIN nodes n USING (nodeId) "
                                   "WHERE n.systemParameters = 0"), [(0,)])

        self.assertEqual(self.call("fillDBWithDeviceDefaults", device=0, count=3)["status"], "ok")
        three = self.rows("SELECT count(*) FROM dataItems")[0][0]
        self.assertEqual((three - system) % 3, 0)
        types = self.call("getDataByNodePath", nodePath=TYPES)
        self.assertEqual([g["listIndex"] for g in types], [0, 1, 2])

        # Stations 0 and 2 remain, with types of their own; a pending change is about.
        self.call("deleteDeviceData", device=1)
        self.call("setDataByNodePath", nodePath=TYPES, data=[
            {"listIndex": 0, "data": {"deviceType": "1111", "extendedDeviceType": "5"}},
            {"listIndex": 2, "data": {"deviceType": "2222"}}])
        self.call("commit")
        self.call("setDataByNodePath", nodePath=TYPES,
                  data=[{"listIndex": 0, "data": {"deviceName": "pending"}}])

        self.assertEqual(self.call("factoryReset"), {"action": "fillDBWithDeviceDefaults", "status": "ok"})
        by_index = {g["listIndex"]: g["data"] for g in self.call("getDataByNodePath", nodePath=TYPES)}
        self.assertEqual(sorted(by_index), [0, 1])
        self.assertEqual((by_index[0]["deviceType"], by_index[0]["extendedDeviceType"]), ("1111", "5"))
        self.assertEqual((by_index[1]["deviceType"], by_index[1]["extendedDeviceType"]), ("2222", "0"))
        self.assertEqual(self.call("getUncommittedDataByNodePath", nodePath=TYPES), [])
        # System defaults and two devices' defaults, nothing else.
        self.assertEqual(self.rows("SELECT count(*) FROM dataItems")[0][0], system + 2 * (three - system) // 3)


if __name__ == "__main__":
    unittest.main()
