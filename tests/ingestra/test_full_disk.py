"""An import that fails because the database's file system is full writes
nothing outside its transaction: every committed row stays as it was, and
once there is room again a commit never gives a key two committed rows. The
real Ingestra on a real small file system, with the room swept over the
whole import."""
import os
import shutil
import unittest

from ingestra_env import IngestraEnv, first_generation, node_format
from small_disk import SmallDisk, can_mount

EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock"
TWICE = ("SELECT nodeId, listIndex, key FROM dataItems WHERE transactionLock IN (0, 7) "
         "GROUP BY nodeId, listIndex, key HAVING count(*) > 1")
MOST_RUNS = 60


@unittest.skipUnless(can_mount(), "a small file system needs root")
class FullDisk(unittest.TestCase):
    """A user's committed configuration of the system and two devices, every
    value its own, copied onto a small file system before each run."""

    def setUp(self):
        self.env = IngestraEnv(config_rows=False)
        r = self.env.run("-f", "SYSTEM", "-f", "0", "-f", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.env.sql("UPDATE dataItems SET value = 'user ' || rowid")
        self.before = self.env.rows(EVERY_ROW)
        self.disk = SmallDisk(16 << 20)
        self.db = self.disk.file("ZelConfig.db")

    def tearDown(self):
        self.disk.close()
        self.env.cleanup()

    def rows(self, query):
        return self.env.rows(query, path=self.db)

    def assertSameRows(self, got, expected):
        """Only a few of the rows that differ."""
        self.assertEqual((sorted(set(got) - set(expected))[:5], sorted(set(expected) - set(got))[:5],
                          len(got)), ([], [], len(expected)))

    def sweep(self, step, args, check):
        """Runs Ingestra on a fresh copy with `step` bytes more room each
        time, until a run succeeds; `check` looks at each failed run's
        database, its file system still full."""
        for room in range(step, step * MOST_RUNS, step):
            shutil.copy(self.env.config, self.db)
            self.disk.leave_free(room)
            r = self.env.run("-c", self.db, *args)
            if r.returncode == 0:
                self.assertGreater(room, 10 * step, "too few runs failed")
                return
            with self.subTest(room=room):
                self.assertEqual(r.returncode, 255, r.stderr)
                self.assertTrue(r.stderr.endswith(" database or disk is full\n"), r.stderr)
                check()
        self.fail("no run succeeded")

    def commit_with_room(self):
        self.disk.free()
        r = self.env.run("-c", self.db, "--commit")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.rows(TWICE), [])

    def test_a_device_file_import(self):
        device_file = self.env.write(os.path.join("KVO", "cfg", "device1.xml"), first_generation(290))

        def check():
            self.assertSameRows(self.rows(EVERY_ROW), self.before)
            self.commit_with_room()
            self.assertSameRows(self.rows(EVERY_ROW), self.before)

        self.sweep(8 << 10, ["-p", "11", "-i", "0", "0", device_file], check)

    def test_a_project_import(self):
        project = os.path.join("KVO", "tmp", "impProject")
        self.env.write(os.path.join(project, "system-config.xml"),
                       node_format([("time", "/system/time", {0: {"timeZone": "CET"}})]))
        self.env.write(os.path.join(project, "device.xml"), first_generation(33058))
        self.env.write(os.path.join(project, "device1.xml"), first_generation(290))

        def check():
            # Nothing of the run: no part stays pending.
            self.assertSameRows(self.rows(EVERY_ROW), self.before)
            self.commit_with_room()
            self.assertSameRows(self.rows(EVERY_ROW), self.before)

        # Group 9 may not fill defaults: the files' rows go in beside the
        # committed ones.
        for group in ("11", "9"):
            with self.subTest(group=group):
                self.sweep(16 << 10, ["-p", group, "-r", "sys;dev=0>0o;dev=1>1o"], check)

if __name__ == "__main__":
    unittest.main()
