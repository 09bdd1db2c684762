"""The parameter write and read-out over a pseudo-terminal with the simulated
signalling module, the real Lineward, the real Emittra (or its test double
with a fixture archive) and the real Ingestra."""
import os
import re
import sqlite3
import stat
import struct
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from link_rig import status_of, wait_for  # noqa: E402
from paramwrite_support import WriteRig, commit, device_archive, pending_rows, set_value, table_rows  # noqa: E402

ARCHIVE = bytes((i * 37 + 11) & 0xFF for i in range(700))  # three archive packets
COM3 = b"3"
ARCHIVE_FAILED = 14  # the device archive could not be made or read: nothing sent


def archived_debounce_time(archive, channel):
    """The debounce time of `channel` in device 0's file of a device archive."""
    import tempfile
    with tempfile.NamedTemporaryFile(suffix=".7z") as f:
        f.write(archive)
        f.flush()
        xml = subprocess.run(["7z", "x", "-so", f.name, "device_rvlp_new.xml"], check=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode()
    report = xml[xml.index('<report reportId="%d">' % (channel + 1)):]
    return int(re.search(r"<debounce><time>(\d+)</time>", report).group(1))


def write_packets(state):
    return [tuple(p) for p in state["write_packets"]]


def image_packets(packets):
    return [p for p in packets if p[:2] != (0x80, 0x80)]


class ParameterWriteTest(unittest.TestCase):
    def assert_blocks(self, rig, state, size):
        count, expected = rig.expected_image()
        self.assertEqual(sorted(state["image_blocks"]), [str(s) for s in range(count)])
        for s in range(count):
            got = bytes.fromhex(state["image_blocks"][str(s)])[:size]
            self.assertEqual(got, expected[s][:size], "station %d" % s)
            self.assertEqual(struct.unpack_from("<H", got, 0)[0], s + 1)
        return expected

    def test_wrirvlpalt_sends_the_image_alone_in_the_short_form(self):
        with WriteRig(stations=1, archive=ARCHIVE) as rig:
            ch = "/devices/reportingChannels"
            set_value(rig.config_db, ch, 5, "debounceTime", "300", lock=7)
            set_value(rig.config_db, ch, 5, "debounceTime", "400", lock=1)  # pending
            self.assertEqual(rig.status(b"WriRvlPAlt", COM3), 0)
            state = rig.module.state()
            self.assertEqual(write_packets(state), [(0, 1, p, 3) for p in range(3)])
            blocks = self.assert_blocks(rig, state, 630)
            self.assertEqual(struct.unpack_from("<H", blocks[0], 2 * (99 + 5))[0], 300)
            self.assertIsNone(state["archive"])
            self.assertEqual(rig.tool_runs("Emittra"), [])

            # Committed, the value reaches the module with the next write.
            commit(rig.config_db)
            rig.module.request("clear")
            self.assertEqual(rig.status(b"WriRvlPAlt", COM3), 0)
            got = bytes.fromhex(rig.module.state()["image_blocks"]["0"])
            self.assertEqual(struct.unpack_from("<H", got, 2 * (99 + 5))[0], 400)

    def test_wrirvlpara_sends_image_then_archive_in_the_full_form(self):
        with WriteRig(stations=2, knobs={"config_type": 2}, archive=ARCHIVE) as rig:
            set_value(rig.config_db, "/devices/reportingChannels", 48 + 7, "delayTime", "4321")
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            self.assertEqual(rig.status(b"WriRvlPara"), 0)
            state = rig.module.state()
            packets = write_packets(state)
            image = [(s, 2, p, 5) for s in range(2) for p in range(5)]
            self.assertEqual(packets, image + [(0x80, 0x80, p, 3) for p in range(3)])
            blocks = self.assert_blocks(rig, state, 1106)
            self.assertEqual(struct.unpack_from("<H", blocks[1], 2 * (51 + 7))[0], 4321)
            self.assertEqual(struct.unpack_from("<H", blocks[1], 2 * 552)[0], 1)
            self.assertEqual(bytes.fromhex(state["archive"]), ARCHIVE)
            B = rig.tree.base
            self.assertEqual(rig.tool_runs("Emittra"), [[
                B + "/KVO/Emittra", "-c", B + "/KVO/cfg/ZelConfig.db",
                "-d", B + "/KVO/cfg/ZelConfigDefaultValues.db",
                "-t", B + "/KVO/cfg/device_config_template.xml",
                "-z", B + "/KVO/tmp/device_to_rvlp.7z", "cwd=" + B]])
            self.assertIn(b"Parameter to RVLP: fertig!(okay) Time: ", rig.read_tmp("comm2.log"))

    def test_wrirvlpara_sends_the_archive_that_the_real_emittra_built(self):
        with WriteRig(stations=2, knobs={"config_type": 2}) as rig:
            with open(rig.tmp("device_to_rvlp.7z"), "wb") as f:
                f.write(b"stale archive of an earlier export")
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            self.assertEqual(rig.status(b"WriRvlPara"), 0)
            state = rig.module.state()
            self.assert_blocks(rig, state, 1106)
            built = rig.read_tmp("device_to_rvlp.7z")
            self.assertEqual(stat.S_IMODE(os.stat(rig.tmp("device_to_rvlp.7z")).st_mode) & ~0o640, 0)
            self.assertTrue(built.startswith(b"7z\xbc\xaf\x27\x1c"), built[:16])
            self.assertEqual(bytes.fromhex(state["archive"]), built)
            # the image station by station, then the archive packets in order
            count = (len(built) + 8 + 239) // 240
            image = [(s, 2, p, 5) for s in range(2) for p in range(5)]
            self.assertEqual(write_packets(state), image + [(0x80, 0x80, p, count) for p in range(count)])
            self.assertEqual(rig.archive_entries(), ["device1_rvlp_new.xml", "device_rvlp_new.xml"])
            log = rig.read_tmp("exportZip.log").decode()
            B = rig.tree.base
            self.assertIn("Export parameters to: %s/KVO/tmp/device_to_rvlp.7z\n" % B, log)
            # packed into a file of the run's own beside the archive
            self.assertRegex(log, r"zipCmd: %s/KVO/7z a -t7z %s/KVO/tmp/device_to_rvlp\.7z\.partial-"
                                  r"[A-Za-z0-9]{6}/device_to_rvlp\.7z\.partial "
                                  r"\./KVO/tmp/RVLZipExport/\*\.xml\n" % (re.escape(B), re.escape(B)))

    def test_the_full_write_finishes_over_a_line_paced_at_115200_baud(self):
        # Every telegram and acknowledge takes its line time: Lineward's waits
        # must allow for it.
        with WriteRig(stations=2, knobs={"config_type": 2, "baud": 115200}, archive=ARCHIVE) as rig:
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            self.assertEqual(rig.status(b"WriRvlPara"), 0)
            state = rig.module.state()
            image = [(s, 2, p, 5) for s in range(2) for p in range(5)]
            self.assertEqual(write_packets(state), image + [(0x80, 0x80, p, 3) for p in range(3)])
            self.assertEqual(len(state["write_packet_times"]), len(image) + 3)
            self.assert_blocks(rig, state, 1106)
            self.assertEqual(bytes.fromhex(state["archive"]), ARCHIVE)

    def test_a_live_telegram_during_the_write_restarts_the_current_part(self):
        with WriteRig(stations=2, knobs={"config_type": 2}, archive=ARCHIVE) as rig:
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            # Acknowledges trickle in byte by byte, so the live telegram lands
            # inside the image part.
            rig.module.set("split_pause", 0.03)
            rig.module.set("split", 1)
            result = {}
            worker = threading.Thread(target=lambda: result.update(status=rig.status(b"WriRvlPara")))
            worker.start()
            wait_for(lambda: len(image_packets(write_packets(rig.module.state()))) >= 3, 30,
                     "three image packets")
            rig.module.request("live")
            rig.module.set("split", 0)
            worker.join(120)
            self.assertEqual(result.get("status"), 0)
            state = rig.module.state()
            packets = image_packets(write_packets(state))
            restarts = [i for i, p in enumerate(packets) if i and p[0] == 0 and p[2] == 0]
            self.assertTrue(restarts, packets)  # station 0, packet 0 again
            tail = packets[restarts[-1]:]
            self.assertEqual(tail, [(s, 2, p, 5) for s in range(2) for p in range(5)])
            self.assert_blocks(rig, state, 1106)
            self.assertEqual(bytes.fromhex(state["archive"]), ARCHIVE)

    def test_writes_without_a_port_build_answer_12_and_send_nothing_later(self):
        with WriteRig(stations=2, archive=ARCHIVE) as rig:
            self.assertEqual(rig.status(b"WriRvlPara"), 12)
            self.assertEqual(len(rig.tool_runs("Emittra")), 1)
            self.assertIn(b"Com Port Erro! (Parameter.write)0\r\n", rig.read_tmp("comm2.log"))
            # The build set the channel count: 96 signal inputs in the dump.
            dump = rig.command(b"GetZelData")
            words = struct.unpack("<%dH" % (len(dump) // 2), dump)
            inputs = [words[i] for i in range(1, len(words) - 2, 3) if words[i] & 0xFF == 1]
            self.assertEqual(len(inputs), 96)
            # WriRvlPAlt with a port that does not open: 12, disarmed as well.
            self.assertEqual(rig.status(b"WriRvlPAlt", b"99"), 12)
            # A later link runs to normal operation without a write packet.
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            wait_for(lambda: len(rig.module.state()["time_syncs"]) >= 3, 30, "time synchronisation")
            self.assertEqual(rig.module.state()["write_packets"], [])

    def assert_nothing_sent(self, rig, reason):
        """With the link up, the write answers the archive failure status and
        names `reason` in its outcome line; no parameter-write telegram
        reaches the module, then or once the link runs again."""
        rig.module.request("clear")
        self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
        self.assertEqual(rig.status(b"WriRvlPara"), ARCHIVE_FAILED)
        self.assertEqual(rig.module.state()["write_packets"], [])
        self.assertTrue(rig.lineward.running())
        log = rig.read_tmp("comm2.log").decode("latin-1")
        outcome = log[log.rindex("Parameter zu RVLP senden."):]
        self.assertRegex(outcome, r"Parameter to RVLP: [^\r]*%s[^\r]*, nothing sent\r\n" % reason)
        rig.module.request("clear")
        self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
        wait_for(lambda: len(rig.module.state()["time_syncs"]) >= 3, 30, "time synchronisation")
        self.assertEqual(rig.module.state()["write_packets"], [])

    def test_a_write_whose_archive_is_not_whole_sends_nothing(self):
        with WriteRig(stations=1, archive=ARCHIVE) as rig:
            target = rig.tmp("device_to_rvlp.7z")
            # An exporter that fails, though it left an archive behind.
            with open(rig.tmp("Emittra.exit"), "w") as f:
                f.write("255")
            self.assert_nothing_sent(rig, "exit status -1")
            os.remove(rig.tmp("Emittra.exit"))
            # One that ends with 0: an archive too large for the module.
            with open(rig.tmp("fixture_archive"), "wb") as f:
                f.write(bytes(61193))
            self.assert_nothing_sent(rig, "too large")
            # ... no archive at all, and a directory in its place.
            os.remove(rig.tmp("fixture_archive"))
            self.assert_nothing_sent(rig, "missing")
            os.mkdir(target)
            self.assert_nothing_sent(rig, "not a regular file")
            os.rmdir(target)
            # The write goes again once the archive is whole.
            with open(rig.tmp("fixture_archive"), "wb") as f:
                f.write(ARCHIVE)
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            self.assertEqual(rig.status(b"WriRvlPara"), 0)
            self.assertEqual(bytes.fromhex(rig.module.state()["archive"]), ARCHIVE)

    def test_a_failed_real_export_sends_nothing(self):
        with WriteRig(stations=1) as rig:
            with open(rig.tmp("device_to_rvlp.7z"), "wb") as f:
                f.write(b"stale archive of an earlier export")
            # One reporting channel gone: the real Emittra cannot fill its device file.
            db = sqlite3.connect(rig.config_db)
            db.execute("DELETE FROM dataItems WHERE listIndex = 0 AND nodeId = (SELECT nodeId FROM "
                       "nodes WHERE nodePath = '/devices/reportingChannels')")
            db.commit()
            db.close()
            self.assert_nothing_sent(rig, "Emittra: exit status -1")
            self.assertIn(b"/KVO/Emittra: exit status -1", rig.read_tmp("comm.log"))

    def test_a_configuration_without_stations_arms_nothing(self):
        with WriteRig(stations=0) as rig:
            self.assert_nothing_sent(rig, "no station under /devices/deviceConfigurations")
            self.assertIn(b"no station", rig.read_tmp("lineward.err"))
            self.assertEqual(rig.module.state()["write_packets"], [])
            # The image alone has nothing to send either.
            self.assertEqual(rig.status(b"WriRvlPAlt", COM3), 11)
            self.assertIn(b"Parameter to RVLP: no parameter image: no station under /devices/deviceConfigurations, "
                          b"nothing sent\r\n", rig.read_tmp("comm2.log"))

    def test_a_station_without_its_device_file_sends_nothing(self):
        # The real Emittra writes the files of the configured devices only; a
        # station of the image that is not among them would leave the
        # module's archive without it. The module keeps what it stored.
        cases = [  # stations, the committed change, the station named
            (1, ("/devices/deviceConfigurations", 0, "deviceType", "0"), "station 0 has no device file"),
            (2, ("/devices/deviceConfigurations", 1, "deviceType", "0"), "station 1 has no device file"),
            (2, ("/devices/deviceConfigurations", 0, "deviceType", "0"), "station 0 has no device file"),
        ]
        for stations, change, reason in cases:
            with self.subTest(reason, stations=stations), WriteRig(stations=stations) as rig:
                self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
                self.assertEqual(rig.status(b"WriRvlPara"), 0)
                stored = rig.module.state()["archive"]
                self.assertTrue(stored)
                set_value(rig.config_db, *change)
                self.assert_nothing_sent(rig, reason)
                self.assertEqual(rig.module.state()["archive"], stored)

    def test_image_and_archive_of_a_write_hold_one_state_beside_a_committing_client(self):
        # Another client commits channel 5's debounce time every 10 ms; each
        # write that is sent carries the same value in its image and in its
        # archive's device file, and one that is refused sends nothing.
        with WriteRig(stations=1) as rig:
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            stop = threading.Event()
            commits = []

            def commit_in_a_loop():
                db = sqlite3.connect(rig.config_db, timeout=5)
                node = db.execute("SELECT nodeId FROM nodes WHERE nodePath = "
                                  "'/devices/reportingChannels'").fetchone()[0]
                value = 0
                while not stop.is_set():
                    value = value % 999 + 1
                    try:
                        db.execute("UPDATE dataItems SET value = ? WHERE nodeId = ? AND listIndex = 5 AND "
                                   "key = 'debounceTime'", (str(value), node))
                        db.commit()
                        commits.append(value)
                    except sqlite3.OperationalError:
                        db.rollback()
                    stop.wait(0.01)
                db.close()

            client = threading.Thread(target=commit_in_a_loop)
            client.start()
            outcomes = []
            try:
                for _ in range(8):
                    rig.module.request("clear")
                    if len(rig.command(b"IniRvlComm", COM3)) != 44:
                        continue
                    status = rig.status(b"WriRvlPara")
                    state = rig.module.state()
                    if status != 0:
                        self.assertEqual(state["write_packets"], [], status)
                        log = rig.read_tmp("comm2.log").decode("latin-1")
                        outcome = log[log.rindex("Parameter zu RVLP senden."):]
                        self.assertRegex(outcome, r"Parameter to RVLP: [^\r]+, nothing sent\r\n")
                        outcomes.append(None)
                        continue
                    image = bytes.fromhex(state["image_blocks"]["0"])
                    outcomes.append((struct.unpack_from("<H", image, 2 * (99 + 5))[0],
                                     archived_debounce_time(bytes.fromhex(state["archive"]), 5)))
            finally:
                stop.set()
                client.join()
            self.assertGreater(len(commits), 50)  # the client did commit meanwhile
            sent = [o for o in outcomes if o]
            self.assertGreater(len(sent), len(outcomes) // 2, outcomes)
            for image_value, archive_value in sent:
                self.assertEqual(image_value, archive_value, outcomes)
            self.assertGreater(len(set(sent)), 1, outcomes)  # the writes saw different states

    def test_a_locked_configuration_database_sends_no_default_values(self):
        with WriteRig(stations=2, archive=ARCHIVE) as rig:
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            # Another program writing for a moment: the write waits for it.
            holder = sqlite3.connect(rig.config_db, isolation_level=None, check_same_thread=False)
            holder.execute("BEGIN EXCLUSIVE")
            release = threading.Timer(1.0, holder.close)
            release.start()
            self.assertEqual(rig.status(b"WriRvlPara"), 0)
            release.join()
            self.assertEqual(bytes.fromhex(rig.module.state()["archive"]), ARCHIVE)
            # One writing past the busy time-out of the exporter (30 s).
            rig.module.request("clear")
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            holder = sqlite3.connect(rig.config_db, isolation_level=None)
            holder.execute("BEGIN EXCLUSIVE")
            try:
                self.assertEqual(rig.status(b"WriRvlPara"), 11)
            finally:
                holder.close()
            err = rig.read_tmp("lineward.err")
            self.assertIn(b"could not open CONFIG_DB", err)
            self.assertIn(b"database is locked", err)
            self.assertNotIn(b"CONFIG_DEFAULT_VALUES_DB", err)
            self.assertRegex(rig.read_tmp("comm2.log"), rb"Parameter to RVLP: no parameter image: could not open "
                                                        rb"CONFIG_DB: [^\r]*database is locked, nothing sent\r\n")
            # Nothing was armed: a later link reaches normal operation
            # without a write packet.
            self.assertEqual(len(rig.command(b"IniRvlComm", COM3)), 44)
            wait_for(lambda: len(rig.module.state()["time_syncs"]) >= 3, 30, "time synchronisation")
            self.assertEqual(rig.module.state()["write_packets"], [])


class ReadOutTest(unittest.TestCase):
    def test_rearvlpara_reassembles_the_archive_and_imports_it_as_pending_rows(self):
        device = "<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>" \
                 "<deviceTyp>%d</deviceTyp></AnnunciatorConfig></Config>"
        archive = device_archive({"device_rvlp_new.xml": device % 33058,
                                  "device1_rvlp_new.xml": device % 290})
        with WriteRig(stations=2, knobs={"readout_archive": archive.hex()}) as rig:
            with open(rig.tmp("device_from_rvlp.7z"), "wb") as f:
                f.write(b"left from an earlier read-out")
            reply = rig.command(b"ReaRvlPara", COM3)
            self.assertEqual(len(reply), 44)
            self.assertEqual(reply[0], 0)
            self.assertEqual(rig.read_tmp("device_from_rvlp.7z"), archive)
            # The module's configuration is no more open than the database.
            self.assertEqual(stat.S_IMODE(os.stat(rig.tmp("device_from_rvlp.7z")).st_mode) & ~0o640, 0)
            B = rig.tree.base
            log = rig.read_tmp("importZip.log").decode()
            self.assertIn("Import parameters from: %s/KVO/tmp/device_from_rvlp.7z\n" % B, log)
            self.assertEqual(log.count("Start: populate\n"), 2, log)
            # Imported with Lineward's group 0x02, left pending for a commit.
            pending = pending_rows(rig.config_db)
            for index in (0, 1):
                self.assertIn(("/devices/deviceConfigurations", index, "devicePresent", "1"), pending)
            self.assertFalse(os.path.exists(rig.tmp("RVLZipImport")))
            self.assertIn(b"Parameter von RVLP: fertig!(okay)", rig.read_tmp("comm2.log"))

    def test_a_failed_read_back_answers_8_at_once_and_changes_no_row(self):
        device = "<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>" \
                 "<deviceTyp>33058</deviceTyp></AnnunciatorConfig></Config>"
        good = device_archive({"device_rvlp_new.xml": device})
        bytes32 = bytes(range(32)).hex()
        cases = [  # what fails, knobs of the module's read-out, text of the outcome line
            ("fewer bytes than announced", {"readout_archive": bytes32, "readout_archive_length": 48},
             "fewer archive bytes"),
            ("a packet out of sequence", {"readout_archive": bytes32, "readout_archive_skip": [2]},
             "out of sequence"),
            ("more bytes than announced", {"readout_archive": bytes32, "readout_archive_length": 16},
             "more archive bytes"),
            ("100 bytes that are not a 7z", {"readout_archive": bytes(range(100)).hex()},
             "Ingestra: exit status -1"),
            ("a 7z whose device file is not XML",
             {"readout_archive": device_archive({"device_rvlp_new.xml": "not <xml"}).hex()},
             "Ingestra: exit status -1"),
            ("packet 0 lost", {"readout_archive": good.hex(), "readout_archive_skip": [0]},
             "out of sequence before packet 0"),
            ("packets 0 and 1 lost", {"readout_archive": good.hex(), "readout_archive_skip": [0, 1]},
             "out of sequence before packet 0"),
            ("a file that cannot be created", {"readout_archive": good.hex()}, "cannot create"),
        ]
        with WriteRig(stations=2) as rig:
            rows = table_rows(rig.config_db)
            for what, knobs, reason in cases:
                with self.subTest(what):
                    rig.module.set("readout_archive_length", None)
                    rig.module.set("readout_archive_skip", [])
                    for knob, value in knobs.items():
                        rig.module.set(knob, value)
                    if what == "a file that cannot be created":
                        if os.path.exists(rig.tmp("device_from_rvlp.7z")):
                            os.remove(rig.tmp("device_from_rvlp.7z"))  # left by a case before
                        os.mkdir(rig.tmp("device_from_rvlp.7z"))
                    self.assertEqual(rig.status(b"ReaRvlPara", COM3), 8)
                    self.assertEqual(table_rows(rig.config_db), rows)
                    log = rig.read_tmp("comm2.log").decode("latin-1")
                    outcome = log[log.rindex("Parameter von RVLP lesen."):]
                    self.assertRegex(outcome, r"Parameter von RVLP: read-back failed: [^\r]*%s[^\r]*!\d+\r\n"
                                     % reason)
            # The empty archive stays a success.
            os.rmdir(rig.tmp("device_from_rvlp.7z"))
            rig.module.set("readout_archive", "")
            reply = rig.command(b"ReaRvlPara", COM3)
            self.assertEqual((len(reply), reply[0]), (44, 0))
            self.assertIn(b"Dummy (XML-ZIP) Datei", rig.read_tmp("comm.log"))

    def test_a_read_out_that_fails_after_its_archive_leaves_nothing_pending(self):
        device = "<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>" \
                 "<deviceTyp>33058</deviceTyp></AnnunciatorConfig></Config>"
        archive = device_archive({"device_rvlp_new.xml": device})
        packets = 1 + (len(archive) + 7) // 8
        # The archive comes whole, but no station block follows it.
        with WriteRig(stations=1, knobs={"readout_archive": archive.hex(), "readout_stations": False}) as rig:
            rows = table_rows(rig.config_db)
            # A cascade fault right behind the archive ends the wait at once.
            result = {}
            worker = threading.Thread(target=lambda: result.update(status=rig.status(b"ReaRvlPara", COM3)))
            worker.start()
            wait_for(lambda: (lambda st: st["readouts_sent"] >= packets and not st["queued"]
                              and not st["outstanding"])(rig.module.state()), 60, "the archive part")
            rig.module.report(64, 0x15, 1, 0)
            worker.join(150)
            self.assertEqual(result.get("status"), 13)
            self.assertEqual(rig.read_tmp("device_from_rvlp.7z"), archive)  # it came whole
            self.assertEqual(pending_rows(rig.config_db), [])
            self.assertEqual(table_rows(rig.config_db), rows)
            self.assertFalse(os.path.exists(rig.tmp("importZip.log")))  # Ingestra did not run
        # Nothing more: the read-out's budget runs out.
        with WriteRig(stations=1, knobs={"readout_archive": archive.hex(), "readout_stations": False}) as rig:
            rows = table_rows(rig.config_db)
            self.assertEqual(status_of(rig.command(b"ReaRvlPara", COM3, timeout=200)), 11)
            self.assertEqual(rig.read_tmp("device_from_rvlp.7z"), archive)
            self.assertEqual(pending_rows(rig.config_db), [])
            self.assertEqual(table_rows(rig.config_db), rows)
            self.assertIn(b"Parameter von RVLP: Timmeout!", rig.read_tmp("comm2.log"))

    def test_an_archive_announced_too_large_answers_0x10(self):
        with WriteRig(stations=1, knobs={"readout_archive": "00" * 16,
                                         "readout_archive_length": 40000}) as rig:
            self.assertEqual(rig.status(b"ReaRvlPara", COM3), 0x10)
            self.assertFalse(os.path.exists(rig.tmp("device_from_rvlp.7z")))
            self.assertFalse(os.path.exists(rig.tmp("importZip.log")))  # Ingestra did not run


if __name__ == "__main__":
    unittest.main()
