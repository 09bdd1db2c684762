"""Datagate's setDataByNodePath and commit on a database whose file system
fills up, swept over the room they need: a request that fails leaves every
row as it was, and a commit once there is room never gives a key two
committed rows. The real Datagate on a real small file system."""
import json
import os
import shutil
import sqlite3
import unittest

from datagate_env import ADMIN_SID, JSON_HEADER, ROOT, DatagateTree, make_database, post
from fcgi_client import Responder
from small_disk import SmallDisk, can_mount

DEFAULT_VALUES = os.path.join(ROOT, "installation", "default_values.sql")
EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock"
TWICE = ("SELECT nodeId, listIndex, key FROM dataItems WHERE transactionLock IN (0, 7) "
         "GROUP BY nodeId, listIndex, key HAVING count(*) > 1")
NODE = "/devices/relayCards"
STEP = 8 << 10
MOST_RUNS = 60


def rows(path, query):
    db = sqlite3.connect(path)
    try:
        return db.execute(query).fetchall()
    finally:
        db.close()


def ok(action):
    return JSON_HEADER + b'{"action":"%s","status":"ok"}\n' % action.encode()


@unittest.skipUnless(can_mount(), "a small file system needs root")
class FullDisk(unittest.TestCase):
    """Four devices of committed values, every value its own."""

    def setUp(self):
        self.env = DatagateTree(config_sql=None)
        os.remove(self.env.defaults)
        with open(DEFAULT_VALUES) as f:
            make_database(self.env.defaults, f.read())
        # Datagate's first start makes the configuration database.
        self.disk = SmallDisk(16 << 20)
        self.db = self.disk.file("ZelConfig.db")
        self.source = self.env.config
        self.call({"action": "fillDBWithDeviceDefaults", "device": 0, "count": 4}, self.env.config)
        db = sqlite3.connect(self.env.config)
        with db:
            db.execute("UPDATE dataItems SET value = 'user ' || rowid")
        db.close()
        entries = {}
        for index, key in rows(self.env.config, "SELECT listIndex, key FROM dataItems JOIN nodes "
                               "USING (nodeId) WHERE nodePath = '%s'" % NODE):
            entries.setdefault(index, {})[key] = "new %d %s" % (index, key)
        self.set = {"action": "setDataByNodePath", "nodePath": NODE,
                    "data": [{"listIndex": i, "data": d} for i, d in sorted(entries.items())]}

    def tearDown(self):
        self.disk.close()
        self.env.cleanup()

    def call(self, request, config):
        """Datagate's reply to one request on the configuration database at
        `config`."""
        body = json.dumps(dict(request, sid=ADMIN_SID)).encode()
        with Responder([self.env.program(), "-c", config], cwd="/",
                       env={"PWD": self.env.tree.base}) as responder:
            return post(responder.socket_path, body).stdout

    def sweep(self, request, check):
        """Runs `request` on a fresh copy of the source with more room each
        time, until it succeeds; `check` looks at each failed run's database,
        its file system still full."""
        for room in range(STEP, STEP * MOST_RUNS, STEP):
            shutil.copy(self.source, self.db)
            self.disk.leave_free(room)
            reply = self.call(request, self.db)
            if reply == ok(request["action"]):
                self.assertGreater(room, 5 * STEP, "too few runs failed")
                return
            with self.subTest(room=room):
                self.assertRegex(reply, rb'"SYSTEM_ERROR002","err_msg":"[^"]*database or disk is full"')
                check()
        self.fail("no run succeeded")

    def commit_with_room(self):
        self.disk.free()
        self.assertEqual(self.call({"action": "commit"}, self.db), ok("commit"))
        self.assertEqual(rows(self.db, TWICE), [])

    def test_set_data_by_node_path(self):
        before = rows(self.source, EVERY_ROW)

        def check():
            self.assertEqual(rows(self.db, EVERY_ROW), before)
            self.commit_with_room()
            self.assertEqual(rows(self.db, EVERY_ROW), before)

        self.sweep(self.set, check)

    def test_commit(self):
        self.source = self.env.config + ".pending"
        shutil.copy(self.env.config, self.source)
        self.assertEqual(self.call(self.set, self.source), ok("setDataByNodePath"))
        before = rows(self.source, EVERY_ROW)
        committed = self.env.config + ".committed"
        shutil.copy(self.source, committed)
        self.assertEqual(self.call({"action": "commit"}, committed), ok("commit"))
        after = rows(committed, EVERY_ROW)

        def check():
            self.assertEqual(rows(self.db, EVERY_ROW), before)
            self.commit_with_room()
            self.assertEqual(rows(self.db, EVERY_ROW), after)

        self.sweep({"action": "commit"}, check)


if __name__ == "__main__":
    unittest.main()
