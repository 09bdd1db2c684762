"""Requests that need no module on the line: missing ports, unknown and
silent clients, clients of another user, clients that leave early, and the
process image before any configuration read-out."""
import os
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from installtree import InstallTree  # noqa: E402
from lineward_support import as_nobody, dump_items, port_bytes  # noqa: E402
from link_rig import (PORT, LinewardProcess, command, request_bytes, send_raw,  # noqa: E402
                      status_of, wait_for)


class RequestsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = InstallTree().install_programs(("Lineward",))
        cls.lw = LinewardProcess(cls.tree).start()

    @classmethod
    def tearDownClass(cls):
        cls.lw.stop()
        cls.tree.cleanup()

    def command_log(self):
        return self.lw.tmp_file("comm2.log")

    def test_port_that_cannot_be_opened_answers_12(self):
        # COM99 has no link in KVO/dev and maps to a missing /dev/ttyS98;
        # "1x" is no port number at all.
        for name in (b"IniRvlComm", b"ReaRvlConf", b"reaRvlSize", b"ReaRvlPara"):
            for params in (port_bytes(99), b"1x\0", b"\0\0\0"):
                with self.subTest(name=name, params=params):
                    self.assertEqual(status_of(command(name, params)), 12)
        log = self.command_log()
        self.assertIn(b"Com Port Erro! (Konf.read) 0\r\n", log)
        self.assertIn(b"Size von RVLP: Erro\r\n", log)
        self.assertIn(b":: Return Info: 80000000\r\n", log)
        link_log = self.lw.tmp_file("comm.log")
        self.assertIn(b":: ComPort: /dev/ttyS98 RvlPort: -1\r\n", link_log)

    def test_unknown_command_and_silent_client_get_no_reply(self):
        self.assertEqual(send_raw(request_bytes(b"NoSuchCmd!", b"1\0\0")), b"")
        self.assertEqual(send_raw(b"RvlSto"), b"")  # shorter than the name
        started = time.monotonic()
        self.assertEqual(send_raw(b""), b"")  # sends nothing: closed after the time-out
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertIn(b":: CGI Socket stopped\r\n", self.command_log())
        self.assertTrue(self.lw.running())

    def test_requests_are_logged_byte_by_byte(self):
        self.assertEqual(status_of(command(b"SetZelData", b"\x07\x01\xff")), 0)
        self.assertIn(b":: CGI Pkt rcv: 53 65 74 5a 65 6c 44 61 74 61 7 1 ff \n", self.command_log())

    def test_rvlstop_matches_on_seven_letters(self):
        self.assertEqual(status_of(send_raw(b"RvlStop\0\x12\x34")), 0)
        self.assertEqual(status_of(command(b"RvlStop")), 0)

    def test_process_image_before_any_configuration_read_out(self):
        items = dump_items(command(b"GetZelData"))
        types = [t for (t, _), _ in items]
        self.assertNotIn(1, types)   # no channels before a read-out
        self.assertNotIn(32, types)  # no relays either
        self.assertEqual(types.count(2), 3)
        self.assertEqual(types.count(4), 2)
        self.assertEqual(types.count(16), 48)
        self.assertEqual(types.count(128), 1)
        self.assertEqual(items[-2][0], (6, 0))
        self.assertEqual(items[-1], ((255, 0), (0, 0)))  # link state 0

    def test_client_that_leaves_before_the_reply_does_not_end_lineward(self):
        for _ in range(3):
            s = socket.create_connection(("127.0.0.1", PORT))
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.sendall(request_bytes(b"GetZelData"))
            s.close()  # reset: the reply meets a dead peer
        self.assertEqual(status_of(command(b"RvlStop")), 0)
        self.assertTrue(self.lw.running())

    @unittest.skipUnless(os.geteuid() == 0, "needs root to connect as another user")
    def test_client_of_another_user_is_refused_without_reply(self):
        def client():
            try:
                return b"reply:" + send_raw(request_bytes(b"RvlStop"), timeout=30)
            except ConnectionResetError:  # closed with the request unread
                return b"reply:"

        got = as_nobody(client)
        self.assertEqual(got, b"reply:")
        wait_for(lambda: b"CGI peer refused (uid 65534)\r\n" in self.command_log(), 10,
                 "the refusal in comm2.log")
        self.assertEqual(status_of(command(b"RvlStop")), 0)  # our own user still served

if __name__ == "__main__":
    unittest.main()
