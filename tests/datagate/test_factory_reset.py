"""The factory reset against a kill: whenever Datagate is killed during the
reset, the configuration database is found as it was before, whole, or as
the finished reset leaves it, never in between."""
import os
import signal
import sqlite3
import threading
import time
import unittest

from datagate_env import ADMIN_SID, ROOT, DatagateTree, make_database, post

DEFAULT_VALUES = os.path.join(ROOT, "installation", "default_values.sql")
STATIONS = 4


def dump(path):
    # A connection that may write: it rolls back what a killed writer left.
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT nodeId, listIndex, key, value, transactionLock FROM dataItems "
                          "ORDER BY nodeId, listIndex, key, transactionLock, value").fetchall()
    finally:
        db.close()


class FactoryResetKilled(unittest.TestCase):
    def setUp(self):
        self.env = DatagateTree()
        with open(DEFAULT_VALUES) as f:
            tree_sql = f.read()
        for path in (self.env.defaults, self.env.config):
            os.remove(path)
            make_database(path, tree_sql)
        responder = self.env.responder().start()
        try:
            self.call(responder, '{"sid":"%s","action":"fillDBWithDeviceDefaults","device":0,"count":%d}'
                      % (ADMIN_SID, STATIONS))
        finally:
            responder.stop()
        db = sqlite3.connect(self.env.config)
        with db:
            # Device types that the reset keeps, a pending value that it drops.
            for d in range(STATIONS):
                db.execute("UPDATE dataItems SET value = ? WHERE key = 'deviceType' AND listIndex = ? AND "
                           "nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '/devices/deviceConfigurations')",
                           (str(0x1230 + d), d))
            db.execute("UPDATE dataItems SET transactionLock = 1 WHERE rowid = (SELECT max(rowid) FROM dataItems)")
        db.close()
        with open(self.env.config, "rb") as f:
            self.original = f.read()

    def tearDown(self):
        self.env.cleanup()

    def call(self, responder, body):
        return post(responder.socket_path, body).stdout

    def restore(self):
        if os.path.exists(self.env.config + "-journal"):
            os.remove(self.env.config + "-journal")
        with open(self.env.config, "wb") as f:
            f.write(self.original)

    def test_a_killed_reset_leaves_the_database_before_or_after(self):
        before = dump(self.env.config)
        responder = self.env.responder().start()
        started = time.monotonic()
        reply = self.call(responder, '{"sid":"%s","action":"factoryReset"}' % ADMIN_SID)
        duration = time.monotonic() - started
        responder.stop()
        self.assertTrue(reply.endswith(b'{"action":"fillDBWithDeviceDefaults","status":"ok"}\n'), reply)
        after = dump(self.env.config)
        self.assertNotEqual(before, after)
        self.assertEqual(sorted(v for (_, i, k, v, _) in after if k == "deviceType" and i < STATIONS)[:STATIONS],
                         [str(0x1230 + d) for d in range(STATIONS)])

        interrupted = 0
        for step in range(1, 13):
            self.restore()
            responder = self.env.responder().start()
            request = threading.Thread(target=lambda: self._post_ignoring_reset(responder))
            request.start()
            time.sleep(duration * step / 12)
            os.kill(responder.proc.pid, signal.SIGKILL)
            request.join()
            responder.stop()
            if os.path.exists(self.env.config + "-journal"):
                interrupted += 1
            state = dump(self.env.config)
            with self.subTest(step=step):
                self.assertTrue(state in (before, after), "neither before nor after: %d rows, %d of them "
                                "device types" % (len(state), sum(1 for r in state if r[2] == "deviceType")))
        # The kills met the reset while it was writing, not only before or after it.
        self.assertGreater(interrupted, 0)

    def _post_ignoring_reset(self, responder):
        try:
            self.call(responder, '{"sid":"%s","action":"factoryReset"}' % ADMIN_SID)
        except (ConnectionError, OSError, EOFError):
            pass


if __name__ == "__main__":
    unittest.main()
