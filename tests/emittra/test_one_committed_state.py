"""Each export of the real Emittra holds one committed state: beside a writer
that sets one generation mark into three places of the configuration
database and commits in a loop, every -x ALL file, and all files of each -p
and -z archive together, hold one generation only. The writer is a sqlite3
client, or the real Datagate, whose requests that meet an export's lock are
answered "database is locked" and, asked again, lose nothing."""
import json
import os
import re
import subprocess
import sys
import threading
import unittest

from emittra_env import ROOT, EmittraTestCase
from ingestra_env import ARCHIVE_PASSWORD

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from fcgi_client import Responder, fcgi_request, split_reply  # noqa: E402
from installtree import InstallTree  # noqa: E402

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


class SqliteWriter:
    def __init__(self, env):
        self.stop_file = env.path("stop")
        self.process = subprocess.Popen([sys.executable, "-c", WRITER, env.config, self.stop_file],
                                        stdout=subprocess.PIPE, text=True)
        self.started = self.process.stdout.readline() == "writing\n"

    def stop(self, test):
        open(self.stop_file, "w").close()
        self.process.wait(timeout=120)
        self.process.stdout.close()
        os.remove(self.stop_file)
        test.assertEqual(self.process.returncode, 0)


SID = "W" * 32


class DatagateWriter:
    """Sets the three places through Datagate and commits, generation after
    generation; a request answered "database is locked" is sent again."""

    def __init__(self, env):
        self.env = env
        tree = InstallTree(base=env.base).install_programs(names=("Datagate",))
        with open(os.path.join(tree.tmp, "cgiSessionTable"), "w") as f:
            f.write("%s:7:11\n" % SID)
        self.responder = Responder([tree.program("Datagate")], cwd="/",
                                   env={"PWD": env.base, "DATAGATE_RESTART_IN_PLACE": "1"}).start()
        self.answers, self.last, self.halt = [], 0, threading.Event()
        self.first = threading.Event()
        self.thread = threading.Thread(target=self.write)
        self.thread.start()
        self.started = self.first.wait(timeout=120)

    def ask(self, request):
        body = json.dumps(dict(request, sid=SID)).encode()
        for _ in range(1000):
            reply = fcgi_request(self.responder.socket_path, {
                "SCRIPT_NAME": "/cgi-bin/Datagate", "REQUEST_METHOD": "POST",
                "CONTENT_LENGTH": str(len(body))}, body)
            answer = json.loads(split_reply(reply.stdout)[1])
            self.answers.append(answer)
            if not answer.get("error", {}).get("err_msg", "").endswith(": database is locked"):
                return

    def write(self):
        for g in range(1, 10**6):
            for path, index, key in PLACES:
                self.ask({"action": "setDataByNodePath", "nodePath": path,
                          "data": [{"listIndex": index, "data": {key: "generation%dmark" % g}}]})
            self.ask({"action": "commit"})
            self.last = g
            self.first.set()
            if self.halt.is_set():
                return

    def stop(self, test):
        self.halt.set()
        self.thread.join(timeout=120)
        self.responder.stop()
        # as under any lock: "SQL error: database is locked" of a statement, or
        # "Error in END TRANSACTION: database is locked" of the commit
        for answer in self.answers:
            error = answer.get("error", {})
            test.assertTrue(answer.get("status") == "ok" or (
                error.get("err_code") == "SYSTEM_ERROR002" and
                error.get("err_msg", "").endswith(": database is locked")), answer)
        # nothing lost: the last generation committed everywhere, nothing pending
        for path, index, key in PLACES:
            test.assertEqual(self.env.value(path, index, key), "generation%dmark" % self.last, path)
            test.assertIsNone(self.env.value(path, index, key, lock=1), path)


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

    def exports_beside(self, writer, exports):
        self.assertTrue(writer.started)
        seen = set()
        try:
            for number, export in enumerate(exports):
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
            writer.stop(self)
        self.assertGreater(len(seen), 1, "the writer committed between the exports")

    def test_beside_a_sqlite_client(self):
        self.exports_beside(SqliteWriter(self.env),
                            [("-x", "ALL", "all.xml")] * 20 + [("-p", "out.pcf"), ("-z", "out.7z")] * 5)

    def test_beside_datagate(self):
        self.exports_beside(DatagateWriter(self.env),
                            [("-x", "ALL", "all.xml")] * 10 + [("-p", "out.pcf"), ("-z", "out.7z")] * 3)


if __name__ == "__main__":
    unittest.main()
