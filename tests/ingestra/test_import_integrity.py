"""No import may lose or spoil the committed configuration: a project import
(-r) ends with the whole project committed, or fails or is killed with
nothing of it written, whichever commit, revert or write another client
tries meanwhile; an archive import (-z) ends with every device file's rows
pending, or with nothing of it written; a faulty import string and a device number outside 0 to 3
write nothing, and a document that is not a device file is refused. The real
Ingestra and Datagate on real database files."""
import contextlib
import json
import os
import shutil
import unittest

from ingestra_env import IngestraEnv, build_bin, device_config, first_generation, node_format, pack
from stepped_run import SteppedRun
from fcgi_client import Responder, fcgi_request, split_reply

DATAGATE = os.path.join(build_bin(), "Datagate")

COMMITTED = ("SELECT nodeId, listIndex, key, value FROM dataItems "
             "WHERE transactionLock IN (0, 7) ORDER BY nodeId, listIndex, key")
EVERY_ROW = "SELECT * FROM dataItems ORDER BY nodeId, listIndex, key, transactionLock"
HTML = "<html><head><title>x</title></head><body><p>hi</p></body></html>"
PARTS = ["sys", "dev=0>0o", "dev=1>1o", "dev=2>2o", "dev=3>3o"]
IMPORT = ";".join(PARTS)
ARCHIVE_NAMES = ["device_rvlp_new.xml", "device1_rvlp_new.xml"]


class Configuration(unittest.TestCase):
    """A user's committed configuration of the system and four devices,
    every value its own, and a project of other files to import."""

    def setUp(self):
        self.env = IngestraEnv(config_rows=False)
        r = self.env.run("-f", "SYSTEM", "-f", "0", "-f", "1", "-f", "2", "-f", "3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.env.sql("UPDATE dataItems SET value = 'user ' || rowid")
        self.before = self.env.rows(EVERY_ROW)
        self.project = self.env.path("KVO", "tmp", "impProject")
        files = {"system-config.xml": node_format([("time", "/system/time", {0: {"timeZone": "CET"}})])}
        for device in range(4):
            files["device%s.xml" % (device or "")] = self.device_file(33058 if device == 0 else 290)
        self.put(files)

    def tearDown(self):
        self.env.cleanup()

    @staticmethod
    def device_file(device_type):
        """A first-generation device file with a name of its own (a file
        without one is named after the time of its import)."""
        return first_generation(device_type).replace(
            "</SchemaVersion>", "</SchemaVersion><configName>project</configName>")

    def put(self, files):
        for name, text in files.items():
            self.env.write(os.path.join("KVO", "tmp", "impProject", name), text)

    @contextlib.contextmanager
    def database_put_back(self):
        """The configuration database as it was before the block, after it."""
        saved = self.env.path("saved.db")
        shutil.copy(self.env.config, saved)
        try:
            yield
        finally:
            if os.path.exists(self.env.config + "-journal"):
                os.unlink(self.env.config + "-journal")
            shutil.copy(saved, self.env.config)

    def lines_of_the_run(self, args=("-p", "11", "-r", IMPORT)):
        """The writes of a complete run (run on a copy of the database):
        its lines, one write each, where no child writes."""
        with self.database_put_back():
            reference = SteppedRun([self.env.program, *args], cwd=self.env.base)
            while reference.advance(1):
                pass
            self.assertEqual(reference.kill(), 0, reference.stderr())
        lines = reference.writes()
        self.assertEqual(len(lines), reference.lines)
        return lines

    def archive(self, files):
        """The device archive of a read-back, of first-generation files."""
        return pack(self.env.path("KVO", "tmp", "device_from_rvlp.7z"), files, kind="7z")

    def archive_of_two_devices(self):
        return self.archive({ARCHIVE_NAMES[0]: self.device_file(33058),
                             ARCHIVE_NAMES[1]: self.device_file(290)})

    def part_starts(self, lines):
        """The first line of each part of IMPORT, and "Commit"."""
        self.assertEqual(lines[-1], "Commit")
        starts = [0] + [i for i, line in enumerate(lines) if line == "Start: populate"]
        self.assertEqual(len(starts), len(PARTS))
        return starts + [len(lines) - 1]

    def held_points(self, lines):
        """Where a run is held: before the first and the last line of each
        part, and before "Commit"."""
        starts = self.part_starts(lines)
        return sorted(set(starts) | {start - 1 for start in starts[1:]})

    def committed_after_the_run(self):
        """The committed rows that a complete run of IMPORT leaves (run on a
        copy of the database)."""
        with self.database_put_back():
            r = self.env.run("-p", "11", "-r", IMPORT)
            self.assertEqual(r.returncode, 0, r.stderr)
            return self.env.rows(COMMITTED)

    def assertSameRows(self, got, expected):
        """Only the rows that differ, a few of them (lists of thousands of
        rows are too long to show whole)."""
        self.assertEqual((sorted(set(got) - set(expected))[:5], sorted(set(expected) - set(got))[:5],
                          len(got)), ([], [], len(expected)))

    def assertNothingWritten(self):
        """Every row is the user's, as it was: nothing pending either."""
        self.assertSameRows(self.env.rows(EVERY_ROW), self.before)


class ProjectImportIsAllOrNothing(Configuration):
    def test_a_run_killed_at_any_line_leaves_the_committed_rows(self):
        lines = self.lines_of_the_run()
        self.assertEqual(lines[-1], "Commit")
        # Held before the write of a line and killed there: before the start
        # of each device's populate (right after its defaults), every fifth
        # line, and before "Commit".
        starts = {i for i, line in enumerate(lines) if line == "Start: populate"}
        self.assertEqual(len(starts), 4)
        for point in sorted(starts | set(range(0, len(lines), 5)) | {len(lines) - 1}):
            with self.subTest(point=point, line=lines[point]):
                run = SteppedRun([self.env.program, "-p", "11", "-r", IMPORT], cwd=self.env.base)
                self.assertTrue(run.advance(point), run.stderr())
                self.assertEqual(run.kill(), -9)
                self.assertNothingWritten()

    def test_a_failed_run_writes_nothing(self):
        cases = [
            ("bad part after devices", "dev=0>0o;dev=1>1o;zzz", {}, 2, "Unknown import type: zzz"),
            ("device number above 3", "dev=1>1o;dev=2>9o", {}, 2, "only device indices 0-3 allowed"),
            ("device number beyond 32 bits", "dev=0>99999999999o", {}, 2,
             "stoul argument out of range"),
            ("unsupported generation", "dev=0>0o;dev=2>2o",
             {"device2.xml": "<Config><SchemaVersion>v3.00.00</SchemaVersion></Config>"}, 255,
             "unsupported XML schema version (schema generation) "),
            ("not a device file", "dev=1>1o;dev=3>3o", {"device3.xml": HTML}, 255,
             "exception: Error: root element <html> is not Config in file: " +
             os.path.join(self.project, "device3.xml")),
        ]
        for name, text, files, code, last in cases:
            with self.subTest(name):
                self.put(files)
                r = self.env.run("-p", "11", "-r", text)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertEqual(r.stderr.splitlines()[-1], last)
                self.assertNotIn("Commit", r.stdout)
                self.assertNothingWritten()

    def test_a_commit_after_a_killed_run_commits_nothing_of_it(self):
        lines = self.lines_of_the_run()
        for point in self.held_points(lines):
            with self.subTest(point=point, line=lines[point]), self.database_put_back():
                run = SteppedRun([self.env.program, "-p", "11", "-r", IMPORT], cwd=self.env.base)
                self.assertTrue(run.advance(point), run.stderr())
                self.assertEqual(run.kill(), -9)
                self.assertEqual(self.env.run("--commit").returncode, 0)
                self.assertNothingWritten()

    def test_a_commit_after_a_failed_device_part_commits_nothing_of_the_run(self):
        for name in ("device2.xml", "device-config2.xml"):
            with self.subTest(name), self.database_put_back():
                self.put({name: (self.device_file(290) if name == "device2.xml"
                                 else device_config(2, 290))[:-30]})
                try:
                    r = self.env.run("-p", "11", "-r", IMPORT)
                    self.assertEqual(r.returncode, 255, r.stderr)
                    self.assertEqual(self.env.run("--commit").returncode, 0)
                    self.assertNothingWritten()
                finally:
                    os.unlink(os.path.join(self.project, name))
                    self.put({"device2.xml": self.device_file(290)})

    def test_a_run_that_succeeds_commits_the_defaults_under_the_files(self):
        r = self.env.run("-p", "11", "-r", IMPORT)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.value("/devices/deviceConfigurations", 2, "deviceType"), "290")
        # Every device value is the file's or, where the file has none, the
        # default: none of the user's is left.
        self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems JOIN nodes USING (nodeId) "
                                       "WHERE systemParameters = 0 AND value LIKE 'user %'"), [(0,)])
        self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE transactionLock <> 0"),
                         [(0,)])


class ArchiveImportIsAllOrNothing(Configuration):
    """-z of a read-back leaves every device file's rows pending, or nothing."""

    def test_a_failed_device_file_writes_nothing_of_the_archive(self):
        cases = [
            ("device 1 not XML", {ARCHIVE_NAMES[1]: "not XML at all\n"}),
            ("device 3 not a device file", {ARCHIVE_NAMES[1]: self.device_file(290),
                                            "device3_rvlp_new.xml": HTML}),
        ]
        for name, files in cases:
            with self.subTest(name):
                files[ARCHIVE_NAMES[0]] = self.device_file(33058)
                r = self.env.run("-z", self.archive(files), "-p", "0x02")
                self.assertEqual(r.returncode, 255, r.stderr)
                self.assertTrue(r.stderr.splitlines()[-1].startswith("exception: "), r.stderr)
                self.assertNothingWritten()
                # Nothing of it for the next commit either.
                self.assertEqual(self.env.run("--commit").returncode, 0)
                self.assertNothingWritten()

    def test_a_run_killed_before_any_device_file_leaves_nothing(self):
        args = ("-z", self.archive_of_two_devices(), "-p", "0x02")
        lines = self.lines_of_the_run(args)
        points = [i for i, line in enumerate(lines) if line == "Start: populate"]
        self.assertEqual(len(points), 2)
        for point in points + [len(lines) - 1]:
            with self.subTest(point=point, line=lines[point]):
                run = SteppedRun([self.env.program, *args], cwd=self.env.base)
                self.assertTrue(run.advance(point), run.stderr())
                self.assertEqual(run.kill(), -9)
                self.assertEqual(self.env.run("--commit").returncode, 0)
                self.assertNothingWritten()

    def test_every_device_file_of_a_valid_archive_is_left_pending(self):
        # The same rows as the two files imported one after the other.
        with self.database_put_back():
            for device, name in enumerate(ARCHIVE_NAMES):
                file = self.env.write(name, self.device_file(33058 if device == 0 else 290))
                r = self.env.run("-p", "0x02", "-i", str(device), str(device), file)
                self.assertEqual(r.returncode, 0, r.stderr)
            expected = self.env.rows(EVERY_ROW)
        r = self.env.run("-z", self.archive_of_two_devices(), "-p", "0x02")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.count("Start: populate\n"), 2)
        self.assertSameRows(self.env.rows(EVERY_ROW), expected)
        for device in (0, 1):
            self.assertEqual(self.env.value("/devices/deviceConfigurations", device, "devicePresent",
                                            lock=1), "1")


@unittest.skipUnless(os.path.exists(DATAGATE), "Datagate is not built")
class DatagateDuringTheImport(Configuration):
    def setUp(self):
        super().setUp()
        self.datagate = self.env.path("cgi-bin", "Datagate")
        os.makedirs(os.path.dirname(self.datagate))
        shutil.copy(DATAGATE, self.datagate)

    def ask(self, action, **members):
        """Datagate's reply to one request of an administrator."""
        sid = "A" * 32
        self.env.write(os.path.join("KVO", "tmp", "cgiSessionTable"), "%s:7:11\n" % sid)
        with Responder([self.datagate], cwd="/", env={"PWD": self.env.base}) as responder:
            body = json.dumps(dict(sid=sid, action=action, **members)).encode()
            reply = fcgi_request(responder.socket_path, {
                "SCRIPT_NAME": "/cgi-bin/Datagate", "REQUEST_METHOD": "POST",
                "CONTENT_LENGTH": str(len(body))}, body)
            return json.loads(split_reply(reply.stdout)[1])

    def read(self, node):
        """Datagate's committed entries of the node, or its error reply."""
        return self.ask("getDataByNodePath", nodePath=node)

    def test_a_read_before_each_device_gets_the_committed_values(self):
        node = "/devices/analogInputs"
        committed = self.read(node)
        self.assertGreater(len(committed), 0)
        # Held before each "Start: populate": the device's defaults are
        # written inside the run's open transaction, its file is not.
        starts = [i for i, line in enumerate(self.lines_of_the_run()) if line == "Start: populate"]
        self.assertEqual(len(starts), 4)
        run = SteppedRun([self.env.program, "-p", "11", "-r", IMPORT], cwd=self.env.base)
        try:
            for device, point in enumerate(starts):
                with self.subTest(device=device):
                    self.assertTrue(run.advance(point - run.lines), run.stderr())
                    self.assertEqual(self.read(node), committed)
        finally:
            run.kill()
        self.assertEqual(run.process.returncode, -9)

    def run_held(self, points, look):
        """A run of IMPORT held before each line of `points`, where `look()`
        runs; let through to its end, it has committed the whole project."""
        expected = self.committed_after_the_run()
        lines = self.lines_of_the_run()
        self.assertEqual(lines[-1], "Commit")
        run = SteppedRun([self.env.program, "-p", "11", "-r", IMPORT], cwd=self.env.base)
        try:
            for point in points(lines):
                with self.subTest(point=point, line=lines[point]):
                    self.assertTrue(run.advance(point - run.lines), run.stderr())
                    look()
            while run.advance(1):
                pass
        finally:
            run.kill()
        self.assertEqual(run.process.returncode, 0, run.stderr())
        self.assertSameRows(self.env.rows(COMMITTED), expected)

    def test_a_commit_revert_or_write_at_each_step_meets_the_lock(self):
        node = "/devices/analogInputs"
        committed = self.read(node)
        writes = [{"action": "commit"}, {"action": "revert"}, {"action": "startTransaction"},
                  {"action": "setDataByNodePath", "nodePath": node,
                   "data": [{"listIndex": 0, "data": {"signalName": "web user"}}]}]
        for request in writes:
            def look():
                reply = self.ask(**request)
                self.assertEqual(reply["error"]["err_code"], "SYSTEM_ERROR002", reply)
                self.assertIn("database is locked", reply["error"]["err_msg"])
                self.assertNothingWritten()
                self.assertEqual(self.read(node), committed)
            with self.subTest(request["action"]), self.database_put_back():
                self.run_held(self.held_points, look)

    def test_reads_go_on_until_the_commit_of_a_large_project(self):
        # About as many server objects as a full signal list of four devices
        # makes: more changed pages than the engine keeps in memory by default.
        objects = {i: {"id": str(i), "ioa": str(1000 + i)} for i in range(1, 1400)}
        self.put({"system-config.xml": node_format([
            ("IEC60870_serverObjects", "/protocols/IEC60870_serverObjects", objects)])})
        node = "/devices/analogInputs"
        committed = self.read(node)

        def look():
            self.assertEqual(self.read(node), committed)
            self.assertNothingWritten()
        self.run_held(lambda lines: [len(lines) - 1], look)  # before "Commit"

    def test_a_commit_between_the_device_files_of_an_archive_meets_the_lock(self):
        args = ("-z", self.archive_of_two_devices(), "-p", "0x02")
        second = [i for i, line in enumerate(self.lines_of_the_run(args))
                  if line == "Start: populate"][1]
        run = SteppedRun([self.env.program, *args], cwd=self.env.base)
        try:
            self.assertTrue(run.advance(second), run.stderr())
            reply = self.ask("commit")
            self.assertEqual(reply.get("error", {}).get("err_code"), "SYSTEM_ERROR002", reply)
            self.assertNothingWritten()
        finally:
            run.kill()


class NothingIsWritten(Configuration):
    def test_device_numbers_outside_0_to_3(self):
        # -r ends like its other refused import strings.
        for args, code, last in (
                (["-r", "dev=0>9o"], 2, "only device indices 0-3 allowed"),
                (["-r", "sys;dev=1>4k"], 2, "only device indices 0-3 allowed"),
                (["-f", "9"], 255, "exception: only device indices 0-3 allowed"),
                (["-f", "4"], 255, "exception: only device indices 0-3 allowed"),
                (["-f", "-1"], 255, "exception: only device indices 0-3 allowed")):
            with self.subTest(args=args):
                r = self.env.run("-p", "11", *args)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertEqual(r.stderr.splitlines()[-1], last)
                self.assertNothingWritten()

    def test_a_document_whose_root_is_not_config(self):
        html = self.env.write("page.xml", HTML)
        spaced = self.env.write("spaced.xml", '<Config xmlns="urn:other"><SchemaVersion>v1.02.00'
                                "</SchemaVersion></Config>")
        xsd = self.env.write("any.xsd", """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
<xs:element name="html"><xs:complexType><xs:sequence>
<xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:complexType></xs:element>
</xs:schema>""")
        archive = pack(self.env.path("device_from_rvlp.7z"), {"device_rvlp_new.xml": HTML}, kind="7z")
        self.put({"device.xml": HTML})
        for args, root, file in (
                (["-i", "0", "0", html], "html", html),
                (["-i", "1", "1", spaced], "{urn:other}Config", spaced),
                (["-s", "0", html, xsd], "html", html),
                (["-z", archive], "html",
                 os.path.join(self.env.tmp, "RVLZipImport", "device_rvlp_new.xml")),
                (["-r", "dev=0>0o"], "html", os.path.join(self.project, "device.xml"))):
            with self.subTest(args=args):
                r = self.env.run("-p", "11", *args, "--commit")
                self.assertEqual(r.returncode, 255, r.stderr)
                self.assertTrue(r.stderr.endswith("exception: Error: root element <%s> is not Config "
                                                  "in file: %s\n" % (root, file)), r.stderr)
                self.assertSameRows(self.env.rows(EVERY_ROW), self.before)
                self.assertNothingWritten()


if __name__ == "__main__":
    unittest.main()
