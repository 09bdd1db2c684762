"""Datagate's replies byte for byte, spoken to directly over FastCGI: the
request envelope, the process ends and the start-up."""
import json
import os
import sqlite3
import subprocess
import unittest

from datagate_env import (ADMIN_SID, JSON_HEADER, DatagateTree, error_bytes, post, query, split_reply)

OK_NODE_LIST = JSON_HEADER + b'[{"nodeDescription":"types","nodeId":"1","nodeName":"deviceConfigurations",'
GET_NODES = json.dumps({"sid": ADMIN_SID, "action": "getNodeList"})


class Envelope(unittest.TestCase):
    def setUp(self):
        self.env = DatagateTree()
        self.responder = self.env.responder().start()
        self.sock = self.responder.socket_path

    def tearDown(self):
        self.responder.stop()
        self.env.cleanup()

    def test_envelope_table(self):
        cases = [
            ("no method", dict(body=GET_NODES, method=None),
             b"Content-Type: text/html\n\n<body>'noHTMLaction'<body>\n"),
            ("GET", dict(body=GET_NODES, method="GET"), error_bytes("JSON_ERROR107", "Only POST messages are accepted")),
            ("lower-case post", dict(body=GET_NODES, method="post"),
             error_bytes("JSON_ERROR107", "Only POST messages are accepted")),
            ("empty body", dict(body=""), error_bytes("JSON_ERROR106", "input is empty")),
            ("length 0 with a body", dict(body=GET_NODES, length=0), error_bytes("JSON_ERROR106", "input is empty")),
            ("no length with a body", dict(body=GET_NODES, length=False), error_bytes("JSON_ERROR106", "input is empty")),
            ("white space", dict(body="  \n "), error_bytes("SYSTEM_ERROR004", "syntax error in json request")),
            ("text after the object", dict(body='{"sid":"x"} x'), error_bytes("SYSTEM_ERROR004", "syntax error in json request")),
            ("comment", dict(body='{"sid":"x"} /* c */'), error_bytes("SYSTEM_ERROR004", "syntax error in json request")),
            ("bad UTF-8", dict(body=b'{"sid":"\xff"}'), error_bytes("SYSTEM_ERROR004", "syntax error in json request")),
            ("null", dict(body="null"), error_bytes("JSON_ERROR109", "no Session ID received")),
            ("empty object", dict(body="{}"), error_bytes("JSON_ERROR109", "no Session ID received")),
            ("sid null", dict(body='{"sid":null,"action":"getNodeList"}'), error_bytes("JSON_ERROR109", "no Session ID received")),
            ("array", dict(body="[]"), error_bytes("SYSTEM_ERROR001", "internal exception")),
            ("empty sid", dict(body='{"sid":"","action":"getNodeList"}'),
             error_bytes("SESSION_ERROR002", "invalid session, insufficient access rights")),
            ("numeric sid", dict(body='{"sid":5,"action":"getNodeList"}'), error_bytes("SYSTEM_ERROR001", "internal exception")),
            ("numeric action", dict(body='{"sid":"x","action":1}'), error_bytes("SYSTEM_ERROR001", "internal exception")),
        ]
        for name, request, expected in cases:
            with self.subTest(name):
                reply = post(self.sock, **request)
                self.assertEqual(reply.stdout, expected)
                self.assertEqual(reply.app_status, 0)
        self.assertTrue(self.responder.running())

    def test_whole_body_is_read_whatever_the_length_says(self):
        body = json.dumps({"sid": ADMIN_SID, "action": "getNodeList", "pad": "x" * 3000})
        for length in (3, 1023, 1024, len(body) + 500, -1):
            with self.subTest(length=length):
                self.assertTrue(post(self.sock, body, length=length).stdout.startswith(OK_NODE_LIST))

    def test_a_large_body_gives_its_memory_back(self):
        def resident_kib():
            with open("/proc/%d/status" % self.responder.proc.pid) as f:
                return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
        small = json.dumps({"sid": ADMIN_SID, "action": "getNodeList"})
        post(self.sock, small)
        with open("/proc/%d/maps" % self.responder.proc.pid) as f:
            if "libasan" in f.read():
                self.skipTest("the sanitizer's allocator keeps freed memory in quarantine")
        before = resident_kib()
        # Just under the web server's bound for Datagate: kept, it would be
        # about ten times its size.
        entries = [{"listIndex": 0, "data": {"ip%d" % i: "10.0.0.1"}} for i in range(80000)]
        body = json.dumps({"sid": ADMIN_SID, "action": "setDataByNodePath", "nodePath": "/system/network",
                           "data": entries})
        self.assertLess(len(body), 4 << 20)
        self.assertTrue(post(self.sock, body).stdout.endswith(b'{"action":"setDataByNodePath","status":"ok"}\n'))
        post(self.sock, small)
        self.assertLess(resident_kib(), before + 16 * 1024, "VmRSS before: %d KiB" % before)

    def test_missing_action_ends_the_process_after_a_complete_reply(self):
        reply = post(self.sock, '{"sid":"%s"}' % ADMIN_SID)
        self.assertEqual(reply.stdout, error_bytes("JSON_ERROR103", "action undefined"))
        self.assertEqual(reply.app_status, 0)  # END_REQUEST came: the request was finished
        code, _, _ = self.responder.wait_exit()
        self.assertEqual(code, -1)

    def test_text_failure_ends_the_process_after_a_complete_reply(self):
        reply = post(self.sock, json.dumps({"sid": ADMIN_SID, "action": "getDataByNodePath", "nodePath": "/nothing"}))
        self.assertEqual(reply.stdout, error_bytes("SYSTEM_ERROR002", "undefinded path"))
        code, _, _ = self.responder.wait_exit()
        self.assertEqual(code, -1)


class DatabaseLocked(unittest.TestCase):
    def test_lock_held_by_another_program(self):
        env = DatagateTree("INSERT INTO dataItems VALUES (3, 0, 'ip', '10.1.1.1', NULL, 0);")
        self.addCleanup(env.cleanup)
        request = json.dumps({"sid": ADMIN_SID, "action": "setDataByNodePath", "nodePath": "/system/network",
                              "data": [{"listIndex": 0, "data": {"ip": "10.2.2.2"}}]})
        holder = sqlite3.connect(env.config, isolation_level=None)
        self.addCleanup(holder.close)
        holder.execute("BEGIN EXCLUSIVE")
        with env.responder() as responder:
            reply = post(responder.socket_path, request)
            self.assertTrue(reply.stdout.startswith(b"Status: 400\r\n"), reply.stdout)
            self.assertEqual(json.loads(split_reply(reply.stdout)[1])["error"]["err_code"], "SYSTEM_ERROR002")
            self.assertIn("database is locked", json.loads(split_reply(reply.stdout)[1])["error"]["err_msg"])
            self.assertEqual(responder.wait_exit()[0], -1)
        holder.execute("COMMIT")
        self.assertEqual(query(env.config, "SELECT value, transactionLock FROM dataItems"), [("10.1.1.1", 0)])
        with env.responder() as responder:
            self.assertEqual(split_reply(post(responder.socket_path, request).stdout)[1],
                             b'{"action":"setDataByNodePath","status":"ok"}\n')


class Startup(unittest.TestCase):
    def setUp(self):
        self.env = None

    def tearDown(self):
        if self.env:
            self.env.cleanup()

    def run_program(self, args, env_tree):
        env = dict(os.environ, PWD=env_tree.tree.base)
        return subprocess.run([env_tree.program(), *args], cwd="/", env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)

    def test_usage_errors(self):
        self.env = DatagateTree()
        program = self.env.program()
        usage = (program + ", v1.01.00\nUsage: " + program + " option [files and arguments]\n").encode()
        for args in (["-c"], ["-x", "value"], ["-c", "a.db", "-d"], ["stray"]):
            with self.subTest(args=args):
                result = self.run_program(args, self.env)
                self.assertEqual(result.returncode, 255)
                self.assertTrue(result.stdout.startswith(usage), result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 4)

    def test_no_database_at_all_ends_with_1(self):
        self.env = DatagateTree(config_sql=None)
        os.unlink(self.env.defaults)
        result = self.run_program([], self.env)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.env.config))

    def test_missing_configuration_is_created_from_the_defaults(self):
        self.env = DatagateTree(config_sql=None)
        with self.env.responder() as responder:
            reply = post(responder.socket_path, GET_NODES)
            self.assertTrue(reply.stdout.startswith(OK_NODE_LIST), reply.stdout)
        self.assertEqual(query(self.env.config, "SELECT nodeId, listIndex, key, value, transactionLock FROM dataItems"),
                         [(3, 0, "ip", "192.168.0.10", 0)])

    def test_options_name_the_database_files(self):
        self.env = DatagateTree()
        other = os.path.join(self.env.tree.tmp, "other.db")
        with self.env.responder(["-d", self.env.defaults, "-c", other]) as responder:
            post(responder.socket_path, GET_NODES)
        self.assertEqual(query(other, "SELECT count(*) FROM nodes"), [(3,)])


if __name__ == "__main__":
    unittest.main()
