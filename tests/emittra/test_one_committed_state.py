"""Each export of the real Emittra holds one committed state: beside a writer
that sets one generation mark into three places of the configuration
database and commits in a loop, every -x ALL file, and all files of each -p
and -z archive together, hold one generation only."""
import os
import re
import subprocess
import sys
import unittest

from emittra_env import EmittraTestCase
from ingestra_env import ARCHIVE_PASSWORD

# (node path, list index, key): read by -x ALL, the device files and the
# node-format files of -p.
PLACES = [
    ("/devices/deviceConfigurations", 0, "deviceName"),
    ("/system/time", 0, "timeZone"),
    ("/devices/windowConfigurations", 0, "assignedChannel"),
]
MARK = re.compile(rb"generation(\d+)mark")

# Commits generation 1, 2, ... until the stop file exists (at most 10**6).
WRITER = r"""
import os, sqlite3, sys, time
places = %r
db = sqlite3.connect(sys.argv[1], timeout=120, isolation_level=None)
for g in range(1, 10**6):
    db.execute("BEGIN IMMEDIATE")
    for path, index, key in places:
        db.execute("UPDATE dataItems SET value = ? WHERE key = ? AND listIndex = ? AND transactionLock = 0 "
                   "AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = ?)",
                   ("generation%%dmark" %% g, key, index, path))
    db.execute("COMMIT")
    if g == 1:
        print("writing", flush=True)
    if os.path.exists(sys.argv[2]):
        break
    time.sleep(0.0005)  # lets the exports in between commits
""" % (PLACES,)


class OneCommittedState(EmittraTestCase):
    def generations(self, export):
        """The generation marks in the files the export wrote, as a list."""
        target = self.env.path(export[-1])
        if export[0] == "-x":
            files = [target]
        else:
            out = self.env.path("unpacked")
            subprocess.run(["rm", "-rf", out], check=True)
            subprocess.run(["7z", "e", "-y", "-p" + ARCHIVE_PASSWORD, target, "-o" + out], check=True,
                           capture_output=True, timeout=120)
            files = [os.path.join(out, name) for name in sorted(os.listdir(out))]
        marks = []
        for name in files:
            with open(name, "rb") as f:
                marks += [int(g) for g in MARK.findall(f.read())]
        return marks

    def test_every_export_beside_a_committing_writer(self):
        stop = self.env.path("stop")
        writer = subprocess.Popen([sys.executable, "-c", WRITER, self.env.config, stop],
                                  stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(writer.stdout.readline(), "writing\n")
            runs = [("-x", "ALL", "all.xml")] * 20 + [("-p", "out.pcf"), ("-z", "out.7z")] * 5
            seen = set()
            for number, export in enumerate(runs):
                with self.subTest(run=number, export=export[0]):
                    if export[0] != "-x" and os.path.exists(self.env.path(export[-1])):
                        os.remove(self.env.path(export[-1]))  # 7z adds to an archive
                    r = self.env.export(*export)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    marks = self.generations(export)
                    self.assertGreaterEqual(len(marks), len(PLACES), marks)
                    self.assertEqual(len(set(marks)), 1, marks)
                    seen |= set(marks)
        finally:
            open(stop, "w").close()
            writer.wait(timeout=120)
            writer.stdout.close()
        self.assertEqual(writer.returncode, 0)
        self.assertGreater(len(seen), 1, "the writer committed between the exports")


if __name__ == "__main__":
    unittest.main()
