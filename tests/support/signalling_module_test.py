#!/usr/bin/env python3
"""Checks of the simulated signalling module's own framing, which every link test relies on."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import signalling_module as sm  # noqa: E402


class Recorder(sm.Module):
    """The module without a line: frames go to a list."""

    def __init__(self, **knobs):
        self.out = []
        knobs.setdefault("auto_live", False)
        super().__init__(-1, knobs)

    def write(self, data):
        self.out.append(bytes(data))


class Framing(unittest.TestCase):
    def test_crc_check_value_and_wire_order(self):
        self.assertEqual(sm.crc16(b"123456789"), 0x4B37)
        f = sm.frame(255, 17, 0)
        self.assertEqual(f[:5], bytes([0x68, 7, 0xFF, 0x11, 0]))
        crc = sm.crc16(f[:5])
        self.assertEqual(f[5:], bytes([crc & 0xFF, crc >> 8]))
        self.assertTrue(sm.crc_ok(f))

    def test_configuration_lengths_follow_the_format(self):
        # The receiver takes the optional parts when L > 28, > 36, > 40.
        for fmt, length in ((2, 20), (3, 29), (4, 37), (5, 41)):
            m = Recorder(format=fmt)
            m.queue_readout_config()
            ftype, payload = m.queue[0]
            self.assertEqual(ftype, 0x85)
            self.assertEqual(len(payload) + 7, length, fmt)

    def test_archive_read_out_counts(self):
        cases = [(b"", 1, 0), (bytes(16), 4, 24), (bytes(13), 3, 21)]  # data, N, L
        for archive, count, length in cases:
            m = Recorder(readout_archive=archive.hex(), device_words=[0, 0, 0, 0])
            m.queue_readout()
            packets = [p for t, p in m.queue if p[0] == 128]
            self.assertEqual(len(packets), 1 + (len(archive) + 7) // 8)
            first = struct.unpack("<BHHI", packets[0][:9])
            self.assertEqual(first[2], count)
            self.assertEqual(first[3], length)

    def test_station_read_out_forms(self):
        for config_type, packets in ((0, 79), (2, 139)):
            m = Recorder(config_type=config_type, device_words=[1, 0, 1, 0])
            m.queue_readout()
            stations = [p[0] for t, p in m.queue if p[0] != 128]
            self.assertEqual(stations, [0] * packets + [2] * packets)

    def test_repeat_is_acknowledged_but_recorded_once(self):
        m = Recorder()
        command = sm.frame(5, 255, 2, bytes([7, 32, 1, 2, 0]), start=sm.FROM_LINEWARD)
        m.feed(command + command, 0.0)
        self.assertEqual(len(m.rec["commands"]), 1)
        self.assertEqual(m.rec["repeats_received"], 1)
        self.assertEqual(m.rec["acks_sent"], 2)
        self.assertEqual(m.out[-1][3], 5)

    def test_parameter_write_is_stored(self):
        m = Recorder()
        block = bytes((i * 3) & 0xFF for i in range(630))
        seq = 1
        for p in range(3):
            data = block[p * 240:(p + 1) * 240].ljust(240, b"\0")
            m.feed(sm.frame(seq, 255, 0x80, bytes([0, 0, 1, p, 3]) + data, start=sm.FROM_LINEWARD), 0.0)
            seq += 1
        archive = b"archive bytes"
        stream = struct.pack("<II", len(archive) + 8, 0) + archive
        m.feed(sm.frame(seq, 255, 0x80, bytes([0, 0x80, 0x80, 0, 1]) + stream.ljust(240, b"\0"), start=sm.FROM_LINEWARD), 0.0)
        self.assertEqual(bytes(m.image_blocks[0][:630]), block)
        self.assertEqual(m.archive, archive)


class PacedLine(unittest.TestCase):
    """The line at a baud rate: bytes no earlier than 8N1 would carry them."""

    class Line(sm.Module):
        def __init__(self, **knobs):
            self.now = 100.0
            self.delivered = []
            knobs.setdefault("auto_live", False)
            super().__init__(-1, knobs)
            self.clock = lambda: self.now

        def _deliver(self, data):
            self.delivered.append((self.now, bytes(data)))

    def test_both_directions_wait_for_the_line(self):
        byte = 10 / 115200
        m = self.Line(baud=115200)
        write = sm.frame(1, 255, 0x80, bytes([0, 0, 1, 0, 3]) + bytes(240), start=sm.FROM_LINEWARD)
        m.receive(write[:100], 100.0)
        m.receive(write[100:], 100.0)  # read at once, as a pseudo-terminal hands it over
        self.assertEqual(m.next_line_event(), 100.0 + 100 * byte)
        m.pump_line(100.0 + len(write) * byte - 1e-6)
        self.assertEqual(m.rec["write_packets"], [])  # its last byte is still on the line
        m.now = 100.0 + len(write) * byte + 1e-9
        m.pump_line(m.now)
        self.assertEqual(m.rec["write_packets"], [[0, 1, 0, 3]])
        self.assertAlmostEqual(m.rec["write_packet_times"][0], 100.0 + len(write) * byte)
        # The acknowledge goes out behind it and arrives 7 byte times later.
        self.assertEqual(m.delivered, [])
        ack_due = m.now + 7 * byte
        self.assertAlmostEqual(m.next_line_event(), ack_due)
        m.now = ack_due + 1e-9
        m.pump_line(m.now)
        self.assertEqual([len(d) for _, d in m.delivered], [7])

    def test_unpaced_line_passes_bytes_on_at_once(self):
        m = self.Line()
        m.receive(sm.frame(1, 255, 3, bytes(7), start=sm.FROM_LINEWARD), 5.0)
        self.assertEqual(len(m.rec["time_syncs"]), 1)
        self.assertEqual([len(d) for _, d in m.delivered], [7])
        self.assertIsNone(m.next_line_event())


if __name__ == "__main__":
    unittest.main(verbosity=2)
