"""The real Lineward over a pseudo-terminal behind B/KVO/dev/COM12 with the
simulated signalling module on the master side: the port commands, the
process image, command telegrams and the files the module's reports leave."""
import fcntl
import os
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from installtree import InstallTree  # noqa: E402
from lineward_support import (dump_items, dump_map, kernel_owners, port_bytes,  # noqa: E402
                              record_fields, send_and_close_as_nobody)
from link_rig import (PORT, LinewardProcess, SimulatedModule, command, request_bytes,  # noqa: E402
                      status_of, wait_for)

TIOCGEXCL = 0x80045440  # _IOR('T', 0x40, int): is the tty in exclusive use
COM12 = b"12\0"  # the port bytes 0x31 0x32 0x00
LINK_UP = 33


def link_state():
    return dump_map(command(b"GetZelData"))[(255, 0)][0]


class LinkTest(unittest.TestCase):
    knobs = {}

    def setUp(self):
        self.tree = InstallTree().install_programs(("Lineward",))
        self.addCleanup(self.tree.cleanup)
        self.module = SimulatedModule(self.tree, "COM12", **self.knobs)
        self.addCleanup(self.module.stop)
        self.lw = LinewardProcess(self.tree).start()
        self.addCleanup(self.lw.stop)

    def init_link(self):
        reply = command(b"IniRvlComm", COM12)
        self.assertIn(len(reply), (22, 44), reply)
        return reply

    def wait_for_normal_operation(self):
        wait_for(lambda: link_state() == LINK_UP, 30, "normal operation")


class HandshakeTest(LinkTest):
    knobs = {"device_words": [0x0103, 0x0083, 0, 0], "format": 3, "config_type": 2,
             "low_flags": [0x08, 0, 0, 0], "high_flags": [0x04, 0x30, 0, 0],
             "versions": [["RVL-BASE", 6, 2, "a"], ["RVL-EXT1", 5, 1, "k"], ["", 0, 0, "a"],
                          ["", 0, 0, "a"]],
             "build_dates": [1700000000, 1700000100, 0, 0]}

    def test_handshake_to_normal_operation_with_the_long_record(self):
        reply = self.init_link()
        self.assertEqual(len(reply), 44)
        self.assertEqual(reply[36:], bytes(8))
        self.assertEqual(record_fields(reply), {
            "code": 0, "first": 0, "config_type": 2, "format": 3,
            "device_words": [0x0103, 0x0083, 0, 0], "option": 0, "low_flags": [8, 0, 0, 0],
            "high_flags": [4, 0x30, 0, 0], "crc_words": [0, 0, 0, 0], "extra": 0})
        self.wait_for_normal_operation()
        # The port stays open and the link keeps running after the reply.
        self.assertGreater(self.module.state()["time_syncs"].__len__(), 2)

        # What the module's read-out left in the files.
        wait_for(lambda: b"Erweiterungsmodul 1\n" in self.lw.tmp_file("zel_diag"), 10, "build dates")
        self.assertEqual(self.lw.tmp_file("zel_diag"),
                         b"Grundmodul RVL Version: RVL-BASE.006.002a\n"
                         b"Erweiterungsmodul 1; RVL Version: RVL-EXT1.005.001k\n"
                         b" Grundmodul  build date: 1700000000 (s)\r\n"
                         b" Erweiterungsmodul 1\n build date: 1700000100 (s)\r\n")
        self.assertEqual(self.lw.tmp_file("zel_rvl_conf.txt"),
                         b"#Konfigurationstyp=   2 (hex)\r"
                         b"#Device0:  103 (hex)\rTyp0=290\r"
                         b"#Device1:   83 (hex)\rTyp1=8226\r"  # 0x1022 + 0x1000 for the flags
                         b"#Device2:    0 (hex)\rTyp2=0\r"
                         b"#Device3:    0 (hex)\rTyp3=0\r\n")
        log = self.lw.tmp_file("comm.log")
        self.assertRegex(log, rb":: RX: \(L=\d+\): 0x68 ")
        self.assertRegex(log, rb":: TX: \(L=8\): 0xe8 0x08 0xff ")  # a live reply
        self.assertIn(b"RvlPort: ", log)

    def test_process_image_follows_the_read_out_and_the_reports(self):
        self.init_link()
        items = dump_items(command(b"GetZelData"))
        types = [t for (t, _), _ in items]
        self.assertEqual(types.count(1), 96)   # 48 channels per present station
        self.assertEqual(types.count(32), 96)
        self.assertEqual(dump_map(command(b"GetZelData"))[(1, 1)], (0x0C00, 192))

        self.module.report(1, 0, 0x0001, 0)   # channel 1: undelayed input comes
        self.module.report(32, 5, 0x0001, 0)  # relay 6 on
        wait_for(lambda: dump_map(command(b"GetZelData"))[(32, 6)] == (1, 0), 10, "the relay report")
        image = dump_map(command(b"GetZelData"))
        self.assertEqual(image[(1, 1)], (0x0001, 0))
        self.assertEqual(image[(1, 2)], (0x0C00, 192))

    def test_set_zel_data_reaches_the_line_as_a_command_telegram(self):
        # Queued while the link is down: it waits for normal operation.
        self.assertEqual(status_of(command(b"SetZelData", b"\x04\x01\x02")), 0)
        self.init_link()
        self.wait_for_normal_operation()
        self.assertEqual(status_of(command(b"SetZelData", b"\x05\x07\x09")), 0)
        wait_for(lambda: len(self.module.state()["commands"]) >= 2, 10, "the command telegrams")
        sent = [(c["code"], c["kind"], c["k"], c["v"]) for c in self.module.state()["commands"]]
        self.assertEqual(sent, [(4, 32, 1, 2), (5, 32, 7, 9)])

    def test_set_zel_data_runs_only_when_whole(self):
        self.init_link()
        self.wait_for_normal_operation()
        with socket.create_connection(("127.0.0.1", PORT), timeout=30) as short:
            short.sendall(b"SetZelData")  # no parameter bytes: nothing to run
            self.assertEqual(short.recv(16), b"")
        self.assertIn(b":: CGI Socket stopped\r\n", self.lw.tmp_file("comm2.log"))
        with socket.create_connection(("127.0.0.1", PORT), timeout=30) as pieces:
            pieces.sendall(b"SetZelD")
            time.sleep(0.2)
            pieces.sendall(b"ata\x05\x07\x09")
            self.assertEqual(status_of(pieces.recv(16)), 0)
        wait_for(lambda: self.module.state()["commands"], 10, "the command telegram")
        sent = [(c["code"], c["kind"], c["k"], c["v"]) for c in self.module.state()["commands"]]
        self.assertEqual(sent, [(5, 32, 7, 9)])

    def test_rvl_stop_closes_the_port_and_stops_the_link(self):
        self.init_link()
        self.assertEqual(status_of(command(b"RvlStop")), 0)
        self.assertEqual(link_state(), 0)
        # Another command opens the port again and the link comes back.
        reply = self.init_link()
        self.assertEqual(record_fields(reply)["code"], 0)

    def test_size_read_out_keeps_the_link_running(self):
        reply = command(b"reaRvlSize", COM12)
        self.assertEqual(len(reply), 44)
        self.assertEqual(record_fields(reply)["code"], 0)
        self.wait_for_normal_operation()
        self.assertIn(b"Size von RVLP: fertig!(okay) Time: ", self.lw.tmp_file("comm2.log"))


    def test_ended_lineward_leaves_the_port_free_for_others(self):
        self.init_link()
        self.lw.stop()  # SIGTERM, as Frontgate ends it
        slave = os.path.realpath(self.tree.path("KVO", "dev", "COM12"))
        fd = os.open(slave, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            exclusive = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
        finally:
            os.close(fd)
        self.assertEqual(exclusive, 0)


class ShortRecordTest(LinkTest):
    knobs = {"format": 2, "device_words": [0x0103, 0, 0, 0]}

    def test_format_2_gives_the_short_record(self):
        reply = self.init_link()
        self.assertEqual(len(reply), 22)
        self.assertEqual(reply[14:], bytes(8))
        self.assertEqual(record_fields(reply)["device_words"], [0x0103, 0, 0, 0])


class OldModuleSoftwareTest(LinkTest):
    # Version word 4 (major 0, minor 4): old module software.
    knobs = {"format": 3, "versions": [["RVL-OLD", 0, 4, "a"]] * 4}

    def test_configuration_read_out_answers_code_1(self):
        reply = command(b"ReaRvlConf", COM12)
        self.assertEqual(len(reply), 44)
        self.assertEqual(record_fields(reply)["code"], 1)
        self.assertEqual(link_state(), 0)  # the port is closed after the reply
        log = self.lw.tmp_file("comm2.log")
        self.assertIn(b"Konfiguration von RVLP lesen.\r\n", log)
        self.assertRegex(log, rb"Konfiguration von RVLP: fertig!\(okay\) Time: \d+\r\n"
                              rb"[^\n]*:: Return Info: 80000000\r\n")

    def test_size_read_out_answers_code_1_and_closes_the_port(self):
        reply = command(b"reaRvlSize", COM12)
        self.assertEqual(record_fields(reply)["code"], 1)
        self.assertEqual(link_state(), 0)


class CascadeErrorTest(LinkTest):
    knobs = {"device_words": [0x0103, 0x0103, 0, 0]}

    def test_configuration_read_out_with_an_extension_module_fault_answers_13(self):
        self.init_link()
        self.module.report(64, 0x15, 1, 0)  # extension module fault: state 1
        wait_for(lambda: dump_map(command(b"GetZelData")).get((64, 0x15)) == (1, 0), 10,
                 "the fault report")
        self.assertEqual(status_of(command(b"ReaRvlConf", COM12)), 13)
        self.assertIn(b"Konfiguration von RVLP: Cascade communication error!",
                      self.lw.tmp_file("comm2.log"))


class WrongPortTest(LinkTest):
    def test_missing_port_next_to_a_working_one(self):
        self.assertEqual(status_of(command(b"IniRvlComm", port_bytes(13))), 12)
        self.assertEqual(self.module.state()["live_replies"], 0)
        self.init_link()


class BusyLinewardTest(LinkTest):
    # No handshake until the test says "live": IniRvlComm stays busy until then.
    knobs = {"auto_live": False, "heartbeat": 0}

    @unittest.skipUnless(os.geteuid() == 0, "needs root to connect as another user")
    def test_other_user_that_sends_and_closes_beside_a_busy_lineward_runs_nothing(self):
        # Each closed connection waits in the accept queue, its socket gone
        # from its process, until the kernel names uid 0 as its owner: that
        # is Lineward's own user here.
        attack = request_bytes(b"SetZelData", b"\x2a\x2b\x2c")
        rounds, per_round = 3, 5  # five fit the listen backlog
        for _ in range(rounds):
            inits = self.lw.tmp_file("comm2.log").count(b"Init COM")
            with socket.create_connection(("127.0.0.1", PORT), timeout=60) as busy:
                busy.sendall(request_bytes(b"IniRvlComm", COM12))
                wait_for(lambda: self.lw.tmp_file("comm2.log").count(b"Init COM") > inits, 10,
                         "Lineward to be busy")
                clients = send_and_close_as_nobody(PORT, attack, per_round)
                wait_for(lambda: kernel_owners(clients, PORT) == [0] * per_round, 10,
                         "the kernel to name uid 0 as their owner")
                self.module.request("live")
                reply = b"".join(iter(lambda: busy.recv(4096), b""))
                self.assertIn(len(reply), (22, 44), reply)

        self.wait_for_normal_operation()
        self.assertEqual(status_of(command(b"SetZelData", b"\x05\x07\x09")), 0)
        wait_for(lambda: any(c["code"] == 5 for c in self.module.state()["commands"]), 10,
                 "our command telegram")
        sent = [(c["code"], c["k"], c["v"]) for c in self.module.state()["commands"]]
        self.assertEqual(sent, [(5, 7, 9)])
        log = self.lw.tmp_file("comm2.log")
        self.assertEqual(log.count(b"Init COM"), rounds)
        self.assertNotIn(b"CGI Pkt rcv: 53 65 74 5a 65 6c 44 61 74 61 2a 2b 2c \n", log)
        self.assertEqual(log.count(b"CGI peer refused"), rounds * per_round)


if __name__ == "__main__":
    unittest.main()
