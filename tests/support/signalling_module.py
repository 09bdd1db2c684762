#!/usr/bin/env python3
"""The simulated signalling module: the far side of Lineward's serial link.

Run it on a byte stream and drive it through a control socket:

    signalling_module.py --control SOCK (--fd N | --connect PATH | --pty LINK) [--set KNOB=JSON ...]

    --fd N          use the inherited descriptor N (one end of a socket pair, a pty master)
    --connect PATH  connect to a Unix stream socket and use it
    --pty LINK      open a pseudo-terminal, put it in raw mode and make LINK a symbolic link
                    to its slave (e.g. B/KVO/dev/COM3); a (re)open of the slave starts a
                    new live handshake
    --control SOCK  Unix stream socket for the control lines below
    --set K=V       a knob at start (V is JSON: --set format=5 --set device_words=[259,3,0,0])

When everything is set up it prints one line "READY <link>" on standard output.

Control protocol: one line per request, one JSON line per reply ({"ok": true, ...} or
{"ok": false, "error": "..."}):

    set KNOB JSON              change a knob (table KNOBS below)
    state                      everything recorded so far ("state": {...})
    report KIND ITEM V Q [CAUSE]   queue a report telegram (sent in sequence)
    version M                  queue the software-version telegram of module M
    live                       start a new live handshake now
    unusable N                 send N unusable frames (bad CRC) now
    clear                      forget what was recorded (not the stored image/archive)
    quit                       end the program

What the module does: it sends live telegrams (type 4) until one is answered; then the
configuration read-out (0x85), one software-version telegram per present module (module 0
first) and one build date per module, each sequenced and sent after the previous one was
acknowledged. It acknowledges every sequenced telegram (an acknowledge frame, and the
acknowledge number of its own frames) and acts only once on a repeated one. It records
command telegrams and time synchronisations, stores the station blocks and the archive
stream of parameter-write telegrams, and answers a parameter query with the read-out:
the archive first (station 128), then the block of each present station. Its own
unacknowledged telegrams are repeated; after `max_repeats` it starts a new handshake. While
idle it sends a module-state report every `heartbeat` seconds, so a link that Lineward
reset (and that therefore acknowledges nothing) finds its way back.

With the knob `baud` above 0 the line is paced in both directions: a byte takes 10 bits
(8N1) at that rate, and bytes are delivered, to Lineward and to the module's own receiver,
no earlier than such a line would carry them (each write or read as a whole, at the time its
last byte would have arrived). 0, the default, passes bytes on at once.

The CRC code here is written on its own, bit by bit, independent of the product's.
"""
import argparse
import json
import os
import pty
import random
import select
import socket
import struct
import sys
import time
import tty

FROM_LINEWARD = 0xE8  # start byte of the frames Lineward sends
TO_LINEWARD = 0x68    # start byte of the frames the module sends
NO_SEQ = 255

# Knobs with their defaults.
KNOBS = {
    "device_words": [0x0103, 0, 0, 0],  # hardware words of devices 0..3 (0 = absent)
    "config_type": 0,                   # bit 1: 1106-byte station blocks
    "config_byte": 0,                   # frame byte 5 of the configuration read-out
    "format": 3,                        # 2..5: how much of the record is carried
    "option": 0,
    "low_flags": [0, 0, 0, 0],
    "high_flags": [0, 0, 0, 0],
    "crc_words": [0, 0, 0, 0],
    "extra": 0,
    # per module: [8-character text, major, minor, suffix]
    "versions": [["RVL-BASE", 6, 2, "a"], ["RVL-EXT1", 6, 2, "a"], ["RVL-EXT2", 6, 2, "a"],
                 ["RVL-EXT3", 6, 2, "a"]],
    "build_dates": [1735689600, 1735689601, 1735689602, 1735689603],
    "module_state": 0,
    "live_interval": 0.5,    # s between live telegrams while unanswered
    "repeat_interval": 0.4,  # s before an unacknowledged own telegram is repeated
    "max_repeats": 3,        # repeats before a new handshake
    "heartbeat": 1.0,        # s of idleness before a module-state report; 0: none
    "auto_live": True,       # handshake at start and after too many repeats
    # fault knobs
    "withhold_acks": 0,      # ignore this many sequenced telegrams (-1: all) as if lost
    "corrupt_crc": 0,        # corrupt the CRC of this many frames sent
    "split": 0,              # write frames in pieces of this many bytes (0: whole)
    "split_pause": 0.015,    # s between the pieces
    "garbage": 0,            # bytes of garbage (no start byte) before the next frame
    "skip_sequence": 0,      # added once to the sequence number of the next sequenced frame
    # read-out: archive bytes (hex) to send instead of the stored one; length to announce
    "readout_archive": None,
    "readout_archive_length": None,
    "readout_archive_skip": [],  # archive packet numbers (0 too) left out of the read-out
    # read-out: station blocks (hex) to send instead of the stored ones, by station
    "readout_blocks": {},
    "readout_stations": True,  # False: the archive part alone, no station block follows
    "readout_enabled": True,  # answer parameter queries
    "baud": 0,               # pace the line at this rate, 8N1 (0: unpaced)
}

BITS_PER_BYTE = 10  # start bit, 8 data bits, stop bit


def crc16(data):
    """CRC-16, initial 0xFFFF, reflected polynomial 0xA001, no final XOR."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            if crc & 1:
                crc = (crc >> 1) ^ 0xA001
            else:
                crc >>= 1
    return crc


def frame(seq, ack, ftype, payload=b"", start=TO_LINEWARD):
    body = bytes([start, len(payload) + 7, seq, ack, ftype]) + bytes(payload)
    crc = crc16(body)
    return body + bytes([crc & 0xFF, crc >> 8])


def crc_ok(data):
    crc = crc16(data[:-2])
    return data[-2] == (crc & 0xFF) and data[-1] == (crc >> 8)


class Module:
    def __init__(self, link_fd, knobs, slave_open=True):
        self.fd = link_fd
        self.k = dict(KNOBS)
        self.k.update(knobs)
        self.rx = bytearray()
        self.tx_seq = 0
        self.queue = []              # own sequenced telegrams waiting: (type, payload)
        self.outstanding = None      # (seq, frame bytes, sent at, repeats)
        self.last_rx_seq = None      # last sequenced Lineward telegram acted on
        self.ack_number = NO_SEQ     # carried in byte 3 of own frames
        self.live_counter = 0
        self.live_pending = False
        self.live_sent_at = 0.0
        self.last_activity = time.monotonic()
        self.slave_open = slave_open
        self.image_blocks = {}
        self.archive_packets = {}
        self.archive = None
        self.clock = time.monotonic
        self.tx_line = []            # paced: (due, bytes) on their way to Lineward
        self.rx_line = []            # paced: (due, bytes) on their way to the receiver
        self.tx_free = 0.0           # when the paced line is free again, each direction
        self.rx_free = 0.0
        self.received_at = 0.0       # of the telegram being handled
        self.clear()
        if self.k["auto_live"]:
            self.start_handshake()

    def clear(self):
        self.rec = {
            "handshakes": 0, "live_replies": 0, "commands": [], "time_syncs": [],
            "queries": 0, "write_packets": [], "received_types": {}, "bad_frames": 0,
            "repeats_received": 0, "withheld": 0, "acks_sent": 0, "sequenced_sent": 0,
            "own_repeats": 0, "readouts_sent": 0, "acks_received": 0,
            "write_packet_times": [],  # monotonic receive time of each entry of write_packets
        }

    # ---- sending ----
    def write(self, data):
        if self.k["garbage"]:
            junk = bytes(random.choice([b for b in range(256) if b != TO_LINEWARD])
                         for _ in range(self.k["garbage"]))
            self.k["garbage"] = 0
            data = junk + data
        piece = self.k["split"]
        chunks = [data] if not piece else [data[i:i + piece] for i in range(0, len(data), piece)]
        for i, chunk in enumerate(chunks):
            if i:
                time.sleep(self.k["split_pause"])
            self._write_all(chunk)

    def line_time(self, count):
        return count * BITS_PER_BYTE / self.k["baud"]

    def _write_all(self, data):
        if self.k["baud"]:
            now = self.clock()
            self.tx_free = max(now, self.tx_free) + self.line_time(len(data))
            self.tx_line.append((self.tx_free, bytes(data)))
            return
        self._deliver(data)

    def receive(self, data, now):
        """Bytes read from the line: to the receiver at once, or when a paced
        line would have carried them."""
        if not self.k["baud"]:
            self.feed(data, now)
            return
        self.rx_free = max(now, self.rx_free) + self.line_time(len(data))
        self.rx_line.append((self.rx_free, bytes(data)))

    def pump_line(self, now):
        """Delivers what the paced line has carried by now, both ways."""
        while self.tx_line and self.tx_line[0][0] <= now:
            self._deliver(self.tx_line.pop(0)[1])
        while self.rx_line and self.rx_line[0][0] <= now:
            due, data = self.rx_line.pop(0)
            self.feed(data, due)

    def next_line_event(self):
        """When pump_line has something to deliver next; None when nothing waits."""
        dues = [q[0][0] for q in (self.tx_line, self.rx_line) if q]
        return min(dues) if dues else None

    def _deliver(self, data):
        while data:
            try:
                n = os.write(self.fd, data)
                data = data[n:]
            except BlockingIOError:
                select.select([], [self.fd], [], 0.05)
            except OSError:
                return  # no reader (pty slave closed): the bytes are lost, as on a line

    def send_frame(self, data):
        if self.k["corrupt_crc"]:
            self.k["corrupt_crc"] -= 1
            data = data[:-1] + bytes([data[-1] ^ 0x5A])
        self.write(data)

    def send_unsequenced(self, ftype, payload=b""):
        self.send_frame(frame(NO_SEQ, self.ack_number, ftype, payload))

    def next_seq(self):
        self.tx_seq = self.tx_seq + 1 if self.tx_seq < 254 else 1
        if self.k["skip_sequence"]:
            self.tx_seq = (self.tx_seq - 1 + self.k["skip_sequence"]) % 254 + 1
            self.k["skip_sequence"] = 0
        return self.tx_seq

    def pump(self, now):
        """Sends the next own sequenced telegram when none is outstanding."""
        if self.live_pending:
            if now - self.live_sent_at >= self.k["live_interval"]:
                self.send_live(now)
            return
        if self.outstanding:
            seq, data, sent_at, repeats = self.outstanding
            if now - sent_at >= self.k["repeat_interval"]:
                if repeats >= self.k["max_repeats"] and self.k["auto_live"]:
                    self.start_handshake()
                    return
                data = frame(seq, self.ack_number, data[4], data[5:-2])
                self.outstanding = (seq, data, now, repeats + 1)
                self.rec["own_repeats"] += 1
                self.send_frame(data)
            return
        if not self.queue and self.k["heartbeat"] and now - self.last_activity >= self.k["heartbeat"]:
            self.queue_report(6, 0, self.k["module_state"], 0)
        if self.queue:
            ftype, payload = self.queue.pop(0)
            seq = self.next_seq()
            data = frame(seq, self.ack_number, ftype, payload)
            self.outstanding = (seq, data, now, 0)
            self.rec["sequenced_sent"] += 1
            if ftype == 0x82:
                self.rec["readouts_sent"] += 1
            self.last_activity = now
            self.send_frame(data)

    def start_handshake(self):
        self.queue = []
        self.outstanding = None
        self.last_rx_seq = None
        self.ack_number = NO_SEQ
        self.live_pending = True
        self.live_sent_at = 0.0
        self.rec["handshakes"] += 1

    def send_live(self, now):
        self.live_counter = (self.live_counter + 1) & 0xFF
        self.live_sent_at = now
        self.send_unsequenced(4, bytes([self.live_counter]))

    # ---- telegrams of the module ----
    def queue_readout_config(self):
        k = self.k
        fmt = k["format"]
        p = bytes([k["config_byte"]]) + struct.pack("<HH", k["config_type"], fmt)
        p += struct.pack("<4H", *k["device_words"])
        if fmt >= 3:
            p += bytes([k["option"]]) + bytes(k["low_flags"]) + bytes(k["high_flags"])
        if fmt >= 4:
            p += struct.pack("<4H", *k["crc_words"])
        if fmt >= 5:
            p += struct.pack("<I", k["extra"])
        self.queue.append((0x85, p))
        present = [d for d in range(4) if k["device_words"][d]]
        for m in range(len(present)):
            self.queue_version(m)
        for m in range(len(present)):
            self.queue.append((0x86, bytes([m]) + struct.pack("<I", k["build_dates"][m])))

    def queue_version(self, m):
        text, major, minor, suffix = self.k["versions"][m]
        text = text.encode("latin-1")[:8].ljust(8, b" ")
        self.queue.append((0x84, text + bytes([major, minor, ord(suffix), m])))

    def queue_report(self, kind, item, value, quality, cause=0):
        p = bytes([kind, cause, item, 0, 0]) + struct.pack("<HHH", int(time.time()) & 0xFFFF, 0, value)
        p += struct.pack(">H", quality)
        self.queue.append((1, p))

    def large(self):
        return bool(self.k["config_type"] & 2)

    def queue_readout(self):
        if self.k["readout_archive"] is not None:
            archive = bytes.fromhex(self.k["readout_archive"])
        else:
            archive = self.archive or b""
        length = self.k["readout_archive_length"]
        if length is None:
            length = len(archive) + 8 if archive else 0
        data = archive
        packets = 1 + (len(data) + 7) // 8
        count = packets + (1 if length and length % 8 == 0 else 0)
        if 0 not in self.k["readout_archive_skip"]:
            self.queue.append((0x82, bytes([128]) + struct.pack("<HHI", 0, count, length) + bytes(4)))
        for i in range(1, packets):
            if i in self.k["readout_archive_skip"]:
                continue
            chunk = data[(i - 1) * 8:i * 8].ljust(8, b"\0")
            self.queue.append((0x82, bytes([128]) + struct.pack("<HH", i, count) + chunk))
        if not self.k["readout_stations"]:
            return
        size = 1106 if self.large() else 630
        last = size // 8
        for station in range(4):
            if not self.k["device_words"][station]:
                continue
            override = self.k["readout_blocks"].get(str(station))
            block = bytes.fromhex(override) if override else bytes(self.image_blocks.get(station, bytes(1106)))
            block = block[:size].ljust(size, b"\0")
            for p in range(last + 1):
                chunk = block[p * 8:p * 8 + 8].ljust(8, b"\0")
                self.queue.append((0x82, bytes([station]) + struct.pack("<HH", p, last + 1) + chunk))

    # ---- receiving ----
    def feed(self, data, now):
        self.rx += data
        while True:
            start = self.rx.find(bytes([FROM_LINEWARD]))
            if start < 0:
                self.rx.clear()
                return
            del self.rx[:start]
            if len(self.rx) < 2:
                return
            length = self.rx[1]
            if length < 7:
                self.rec["bad_frames"] += 1
                del self.rx[:1]
                continue
            if len(self.rx) < length:
                return
            data = bytes(self.rx[:length])
            if not crc_ok(data):
                self.rec["bad_frames"] += 1
                del self.rx[:1]
                continue
            del self.rx[:length]
            self.handle(data, now)

    def handle(self, data, now):
        self.received_at = now
        seq, ack, ftype = data[2], data[3], data[4]
        payload = data[5:-2]
        types = self.rec["received_types"]
        types[str(ftype)] = types.get(str(ftype), 0) + 1
        self.last_activity = now
        if seq != NO_SEQ and self.k["withhold_acks"]:
            if self.k["withhold_acks"] > 0:
                self.k["withhold_acks"] -= 1
            self.rec["withheld"] += 1
            return  # as if the frame was lost on the line
        if self.outstanding and ack == self.outstanding[0]:
            self.outstanding = None
            self.rec["acks_received"] += 1
        if ftype == 4 and seq == NO_SEQ:
            if self.live_pending and payload and payload[0] == self.live_counter:
                self.live_pending = False
                self.rec["live_replies"] += 1
                self.queue_readout_config()
            return
        if seq == NO_SEQ:
            return
        repeat = seq == self.last_rx_seq
        self.last_rx_seq = seq
        self.ack_number = seq
        self.send_unsequenced(0)
        self.rec["acks_sent"] += 1
        if repeat:
            self.rec["repeats_received"] += 1
            return
        if ftype == 2:
            code, kind, k = payload[0], payload[1], payload[2]
            v = struct.unpack("<H", payload[3:5])[0]
            self.rec["commands"].append({"seq": seq, "code": code, "kind": kind, "k": k, "v": v})
        elif ftype == 3:
            count = payload[0]
            seconds, micros = struct.unpack("<IH", payload[1:7])
            self.rec["time_syncs"].append({"seq": seq, "count": count, "seconds": seconds, "micros": micros})
        elif ftype == 6:
            self.rec["queries"] += 1
            if self.k["readout_enabled"]:
                self.queue_readout()
        elif ftype == 0x80:
            self.store_write(payload[1:245])

    def store_write(self, packet):
        a, b, number, per = packet[0], packet[1], packet[2], packet[3]
        data = packet[4:244]
        self.rec["write_packets"].append([a, b, number, per])
        self.rec["write_packet_times"].append(self.received_at)
        if a == 0x80 and b == 0x80:
            if number == 0:
                self.archive_packets = {}
            self.archive_packets[number] = data
            if per and all(i in self.archive_packets for i in range(per)):
                stream = b"".join(self.archive_packets[i] for i in range(per))
                total = struct.unpack("<I", stream[:4])[0]
                self.archive = stream[8:total]
            return
        size = 1106 if per == 5 else 630
        block = self.image_blocks.setdefault(a, bytearray(1106))
        start = number * 240
        end = min(start + 240, size)
        if start < end:
            block[start:end] = data[:end - start]

    def state(self):
        s = dict(self.rec)
        s["image_blocks"] = {str(k): bytes(v).hex() for k, v in self.image_blocks.items()}
        s["archive"] = self.archive.hex() if self.archive is not None else None
        s["live_pending"] = self.live_pending
        s["outstanding"] = self.outstanding is not None
        s["queued"] = len(self.queue)
        s["knobs"] = {k: v for k, v in self.k.items()}
        return s


def control(module, line):
    parts = line.strip().split(None, 2)
    if not parts:
        return {"ok": False, "error": "empty request"}
    cmd = parts[0]
    try:
        if cmd == "set":
            name = parts[1]
            if name not in KNOBS:
                return {"ok": False, "error": "unknown knob " + name}
            module.k[name] = json.loads(parts[2])
        elif cmd == "state":
            return {"ok": True, "state": module.state()}
        elif cmd == "report":
            nums = [int(x, 0) for x in line.split()[1:]]
            module.queue_report(*nums)
        elif cmd == "version":
            module.queue_version(int(parts[1]))
        elif cmd == "live":
            module.start_handshake()
        elif cmd == "unusable":
            for _ in range(int(parts[1])):
                data = frame(NO_SEQ, NO_SEQ, 0)
                module.write(data[:-1] + bytes([data[-1] ^ 0xFF]))
        elif cmd == "clear":
            module.clear()
        elif cmd == "quit":
            return None
        else:
            return {"ok": False, "error": "unknown request " + cmd}
    except (IndexError, ValueError, TypeError) as e:
        return {"ok": False, "error": str(e)}
    return {"ok": True}


def open_link(args):
    if args.fd is not None:
        return args.fd, None, "fd:%d" % args.fd
    if args.connect:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(args.connect)
        return os.dup(s.detach()), None, args.connect
    master, slave = pty.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    # Not kept open: a read on the master then fails while no one has the
    # slave open, which is how a (re)open of the port is seen.
    os.close(slave)
    if os.path.lexists(args.pty):
        os.unlink(args.pty)
    os.symlink(name, args.pty)
    return master, True, name


def main():
    ap = argparse.ArgumentParser(description="simulated signalling module")
    ap.add_argument("--fd", type=int)
    ap.add_argument("--connect")
    ap.add_argument("--pty")
    ap.add_argument("--control", required=True)
    ap.add_argument("--set", action="append", default=[])
    args = ap.parse_args()
    if sum(x is not None for x in (args.fd, args.connect, args.pty)) != 1:
        ap.error("give exactly one of --fd, --connect, --pty")
    knobs = {}
    for item in args.set:
        name, _, value = item.partition("=")
        if name not in KNOBS:
            ap.error("unknown knob " + name)
        knobs[name] = json.loads(value)

    fd, is_pty, name = open_link(args)
    os.set_blocking(fd, False)
    if os.path.exists(args.control):
        os.unlink(args.control)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(args.control)
    server.listen(8)
    module = Module(fd, knobs, slave_open=not is_pty)
    print("READY " + name, flush=True)

    clients = {}
    link_alive = True
    while True:
        readers = [server] + list(clients)
        if link_alive and module.slave_open:
            readers.append(fd)
        timeout = 0.005
        due = module.next_line_event()
        if due is not None:
            timeout = max(0.0, min(timeout, due - time.monotonic()))
        ready, _, _ = select.select(readers, [], [], timeout)
        now = time.monotonic()
        module.pump_line(now)
        if is_pty and not module.slave_open:
            try:
                data = os.read(fd, 4096)
            except BlockingIOError:
                data = b""
            except OSError:
                data = None  # still no one on the slave side
            if data is not None:
                module.slave_open = True
                if module.k["auto_live"]:
                    module.start_handshake()
                module.receive(data, now)
        for r in ready:
            if r is server:
                conn, _ = server.accept()
                clients[conn] = b""
            elif r is fd:
                try:
                    data = os.read(fd, 4096)
                except BlockingIOError:
                    continue
                except OSError:
                    data = None
                if data is None or (not data and not is_pty):
                    if is_pty:
                        module.slave_open = False  # the port was closed
                    else:
                        link_alive = False  # the peer closed the stream
                    continue
                module.receive(data, now)
            else:
                try:
                    chunk = r.recv(4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    del clients[r]
                    r.close()
                    continue
                clients[r] += chunk
                while b"\n" in clients[r]:
                    line, _, rest = clients[r].partition(b"\n")
                    clients[r] = rest
                    reply = control(module, line.decode("utf-8", "replace"))
                    if reply is None:
                        r.sendall(b'{"ok": true}\n')
                        server.close()
                        os.unlink(args.control)
                        if args.pty and os.path.islink(args.pty):
                            os.unlink(args.pty)
                        return 0
                    r.sendall((json.dumps(reply) + "\n").encode())
        if link_alive and module.slave_open:
            module.pump(now)


if __name__ == "__main__":
    sys.exit(main())
