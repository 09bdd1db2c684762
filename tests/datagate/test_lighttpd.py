"""Datagate behind a real lighttpd: the HTTP status of the replies, a
pending-value round trip, admission through the session table, and the
process that lighttpd starts again after it ended."""
import json
import os
import socket
import subprocess
import sys
import time
import unittest

from datagate_env import ADMIN_SID, USER_SID, DatagateTree, HERE, query
from installtree import WebServer

PATH = "/cgi-bin/Datagate"


class BehindLighttpd(unittest.TestCase):
    def setUp(self):
        self.env = DatagateTree("INSERT INTO dataItems VALUES (3, 0, 'ip', '10.1.1.1', NULL, 0);")
        self.env.tree.install_programs(names=("Frontgate",),
                                       replace={"Frontgate": os.path.join(HERE, "frontgate_stub.py")})
        self.web = WebServer(self.env.tree).start()

    def tearDown(self):
        self.web.stop()
        self.env.cleanup()

    def call(self, action, sid=ADMIN_SID, **keys):
        request = dict(keys, action=action, sid=sid)
        status, headers, body = self.web.post(PATH, json.dumps(request), content_type="application/json")
        return status, headers, json.loads(body)

    def test_pending_value_round_trip(self):
        network = {"nodePath": "/system/network"}
        status, headers, reply = self.call("setDataByNodePath", nodePath="/system/network",
                                           data=[{"listIndex": 0, "data": {"ip": "10.9.9.9"}}])
        self.assertEqual((status, reply), (200, {"action": "setDataByNodePath", "status": "ok"}))
        self.assertEqual(headers.get("Content-Type"), "application/json; charset=UTF-8")
        self.assertEqual(self.call("getDataByNodePath", sid=USER_SID, **network)[2],
                         [{"data": {"ip": "10.1.1.1"}, "listIndex": 0, "writable": False}])
        self.assertEqual(self.call("getUncommittedDataByNodePath", **network)[2],
                         [{"data": {"ip": "10.9.9.9"}, "listIndex": 0, "writable": True}])
        self.call("commit")
        self.assertEqual(query(self.env.config, "SELECT value, transactionLock FROM dataItems"), [("10.9.9.9", 0)])

    def test_errors_carry_status_400(self):
        status, _, reply = self.call("commit", sid=USER_SID)
        self.assertEqual(status, 400)
        self.assertEqual(reply["error"]["err_code"], "SESSION_ERROR002")
        status, _, body = self.web.request("GET", PATH)
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body)["error"]["err_code"], "JSON_ERROR107")

    def test_session_table_decides_admission(self):
        self.env.write_sessions(age=1800)  # not rewritten since the session expired
        self.assertEqual(self.call("getNodeList")[2]["error"]["err_code"], "SESSION_ERROR002")
        self.env.write_sessions("%s:7:11\nbroken:x:1\n" % ADMIN_SID)
        self.assertEqual(self.call("getNodeList")[2]["error"]["err_code"], "SYSTEM_ERROR001")
        self.env.write_sessions("")
        self.assertEqual(self.call("getNodeList")[2]["error"]["err_code"], "SESSION_ERROR002")
        self.env.write_sessions()
        self.assertEqual(self.call("getNodeList")[0], 200)

    def status_for_length(self, path, length):
        """The status lighttpd answers from the headers alone: no body is sent."""
        with socket.create_connection(("127.0.0.1", self.web.port), timeout=10) as s:
            s.sendall(("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       "Content-Length: %d\r\nConnection: close\r\n\r\n" % (path, length)).encode())
            return int(s.makefile("rb").readline().split()[1])

    def status_for_chunked_body(self, path, size):
        """A body without a length, sent in chunks: lighttpd counts it as it
        reads it."""
        request = json.dumps({"sid": ADMIN_SID, "action": "getChannelsPerDevice"}).encode()
        body = request + b" " * (size - len(request))
        with socket.create_connection(("127.0.0.1", self.web.port), timeout=30) as s:
            s.sendall(("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" % path).encode())
            try:
                for start in range(0, size, 1 << 16):
                    piece = body[start:start + (1 << 16)]
                    s.sendall(b"%x\r\n%s\r\n" % (len(piece), piece))
                s.sendall(b"0\r\n\r\n")
            except OSError:
                pass  # it stopped reading once it had answered
            return int(s.makefile("rb").readline().split()[1])

    def test_request_size_bounds(self):
        for path in (PATH, PATH + "?x", "/cgi-bin/%44atagate", "//cgi-bin/Datagate", "/cgi-bin/./Datagate"):
            with self.subTest(path):
                self.assertEqual(self.status_for_length(path, (4 << 20) + 1), 413)
        self.assertEqual(self.status_for_chunked_body(PATH, (4 << 20) + 1), 413)
        self.assertEqual(self.status_for_chunked_body(PATH, 4 << 20), 200)
        # Frontgate still takes uploads up to 64 MiB.
        self.assertEqual(self.status_for_length("/cgi-bin/Frontgate", (64 << 20) + 1), 413)
        status, _, _ = self.web.post("/cgi-bin/Frontgate", b"x" * (5 << 20))
        self.assertNotEqual(status, 413)
        # A body at the bound is Datagate's to answer.
        request = json.dumps({"sid": ADMIN_SID, "action": "getChannelsPerDevice"})
        status, _, body = self.web.post(PATH, request + " " * ((4 << 20) - len(request)),
                                        content_type="application/json")
        self.assertEqual((status, json.loads(body)), (200, {"buttons": 4, "deviceConfigurations": 1}))

    def test_next_request_is_answered_after_the_process_ended(self):
        status, _, body = self.web.post(PATH, json.dumps({"sid": ADMIN_SID}), content_type="application/json")
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body), {"error": {"err_code": "JSON_ERROR103", "err_msg": "action undefined"}})
        # lighttpd answers with an error page of its own (5xx, HTML) until it
        # has noticed the exit and started a new Datagate; the time-out only
        # stops a hang.
        def answered():
            status, headers, body = self.web.post(PATH, json.dumps({"sid": ADMIN_SID, "action": "getChannelsPerDevice"}),
                                                  content_type="application/json")
            if status >= 500 and not headers.get("Content-Type", "").startswith("application/json"):
                return None
            return status, json.loads(body)
        result = None
        deadline = time.time() + 60
        while not result and time.time() < deadline:
            result = answered()
            if not result:
                time.sleep(0.1)
        self.assertEqual(result, (200, {"buttons": 4, "deviceConfigurations": 1}))

    def test_every_request_is_answered_by_datagate_around_a_lock(self):
        # Another program holds the configuration database for 3 s. Each
        # failure ends a Datagate; the next request is served by a new one,
        # never by lighttpd's own error page.
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import sqlite3, sys, time\n"
             "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
             "db.execute('BEGIN EXCLUSIVE')\n"
             "print('held', flush=True)\n"
             "time.sleep(3)\n"
             "db.execute('COMMIT')\n", self.env.config],
            stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline(), "held\n")
            status, headers, reply = self.call("setDataByNodePath", nodePath="/system/network",
                                               data=[{"listIndex": 0, "data": {"ip": "10.9.9.9"}}])
            self.assertEqual((status, headers.get("Content-Type")), (400, "application/json; charset=UTF-8"))
            self.assertEqual(reply, {"error": {"err_code": "SYSTEM_ERROR002",
                                               "err_msg": "SQL error: database is locked"}})
            during = set()
            while holder.poll() is None:
                status, headers, body = self.web.post(
                    PATH, json.dumps({"sid": ADMIN_SID, "action": "getDataByNodePath", "nodePath": "/system/network"}),
                    content_type="application/json")
                self.assertEqual(headers.get("Content-Type"), "application/json; charset=UTF-8", (status, body[:200]))
                during.add((status, json.loads(body).get("error", {}).get("err_code", "") if status == 400 else ""))
            self.assertIn((400, "SYSTEM_ERROR002"), during)
        finally:
            holder.kill()
            holder.wait()
        status, _, reply = self.call("getDataByNodePath", nodePath="/system/network")
        self.assertEqual((status, reply), (200, [{"data": {"ip": "10.1.1.1"}, "listIndex": 0, "writable": True}]))
        status, _, reply = self.call("setDataByNodePath", nodePath="/system/network",
                                     data=[{"listIndex": 0, "data": {"ip": "10.9.9.9"}}])
        self.assertEqual((status, reply), (200, {"action": "setDataByNodePath", "status": "ok"}))


if __name__ == "__main__":
    unittest.main()
