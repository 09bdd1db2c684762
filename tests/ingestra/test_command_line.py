"""Ingestra's command line through the real program: the usage on every
rejected line, the settings that hold for the whole run, the simple commands
and the exit codes (-1 arrives as 255)."""
import os
import unittest

from ingestra_env import IngestraEnv, make_database, node_format

TYPES = "/devices/deviceConfigurations"
GEN1 = "<Config><SchemaVersion>v1.02.00</SchemaVersion></Config>"


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()

    def tearDown(self):
        self.env.cleanup()

    def count(self, path=None, where="1"):
        return self.env.rows("SELECT count(*) FROM dataItems WHERE " + where, path=path)[0][0]

    def test_rejected_lines_print_the_usage_and_end_with_minus_one(self):
        f = self.env.write("a.xml", GEN1)
        for args in ([], ["x"], ["-x"], ["-i", "0", "0"], ["-s", "0", f], ["-p"], ["-c"],
                     ["-e", "-p"], ["-i", "ALL", "2", f], ["-i", "SYSTEM", "ALL", f],
                     ["-i", "x", "0", f], ["-p", "admin", "-e"], ["-p", "0x1FFFFFFFF", "-e"],
                     ["-E"], ["--commit=1"]):
            with self.subTest(args=args):
                r = self.env.run(*args)
                self.assertEqual(r.returncode, 255)
                lines = r.stdout.split("\n")
                self.assertEqual(lines[0], self.env.program + ", v1.02.01")
                self.assertEqual(lines[2], "       -e : empty complete  database")
                self.assertEqual(len(lines), 25)  # 24 lines, each ended
        self.assertGreater(self.count(), 0)  # nothing ran

    def test_accepted_pairs_of_source_and_destination(self):
        f = self.env.write("a.xml", node_format([]))
        for pair in (("ALL", "ALL"), ("SYSTEM", "SYSTEM"), ("1", "2"), ("0", "ALL"),
                     ("0", "SYSTEM"), ("2b", "1")):
            with self.subTest(pair=pair):
                self.assertEqual(self.env.run("-i", *pair, f).returncode, 0)

    def test_settings_hold_for_every_command_wherever_they_stand(self):
        a, b = self.env.path("a.db"), self.env.path("b.db")
        for args in (["-c", a, "-c", b, "-e"], ["-e", "-c", b]):
            with self.subTest(args=args):
                make_database(a)
                make_database(b)
                r = self.env.run(*args)
                self.assertEqual((r.returncode, r.stdout), (0, "Empty (complete)\n"))
                self.assertEqual(self.count(b), 0)
                self.assertGreater(self.count(a), 0)

    def test_permission_values_in_every_base(self):
        # Group bit 0 may only read the device nodes; bit 1 may write them.
        f = self.env.write("dev.xml", node_format([
            ("deviceConfigurations", TYPES, {0: {"deviceName": "imported"}})]))
        for flags, written in (("0x02", True), ("2", True), ("02", True), (" 2x", True),
                               ("1", False), ("0x1", False)):
            with self.subTest(flags=flags):
                self.env.run("--revert")
                r = self.env.run("-i", "0", "0", f, "-p", flags)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.env.value(TYPES, 0, "deviceName", 1),
                                 "imported" if written else None)

    def test_first_generation_destinations_must_be_device_numbers(self):
        gen1 = self.env.write("a.xml", GEN1)
        gen2 = self.env.write("b.xml", node_format([]))
        for args, code, error in (
                (["-i", "0", "ALL", gen1], 255, "exception: invalid stoi argument\n"),
                (["-i", "0", "5", gen1], 255, "exception: only device indices 0-3 allowed\n"),
                (["-i", "0", "ALL", gen2], 0, ""),
                (["-f", "x"], 255, "exception: deviceTo: no conversion possible\n"),
                (["-i", "0", "0", self.env.path("missing.xml")], 255,
                 'exception: Error: unable to parse file "%s\n' % self.env.path("missing.xml"))):
            with self.subTest(args=args):
                r = self.env.run(*args)
                self.assertEqual((r.returncode, r.stderr), (code, error))

    def test_import_then_commit_in_one_run_and_revert(self):
        f = self.env.write("a.xml", node_format([
            ("deviceConfigurations", TYPES, {1: {"deviceName": "second"}})]))
        r = self.env.run("-p", "2", "-i", "1", "1", f)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "Processing: %s\nfixDeviceTypes: Start\n" % f)
        self.assertEqual(self.env.value(TYPES, 1, "deviceName", 1), "second")
        self.assertEqual(self.env.run("--revert").stdout, "Revert\n")
        self.assertEqual(self.count(where="transactionLock <> 0"), 0)

        r = self.env.run("-p", "2", "-i", "1", "1", f, "--commit")
        self.assertEqual(r.stdout.splitlines()[-1], "Commit")
        self.assertEqual(self.env.value(TYPES, 1, "deviceName", 0), "second")
        self.assertEqual(self.count(where="transactionLock <> 0"), 0)

    def test_an_unsupported_generation_ends_before_any_write(self):
        f = self.env.write("a.xml", "<Config><SchemaVersion>v3.00.00</SchemaVersion></Config>")
        before = self.env.rows("SELECT * FROM dataItems ORDER BY rowid")
        r = self.env.run("-p", "2", "-i", "0", "0", f, "--commit")
        self.assertEqual(r.returncode, 255)
        self.assertEqual(r.stderr, "unsupported XML schema version (schema generation) \n")
        self.assertEqual(self.env.rows("SELECT * FROM dataItems ORDER BY rowid"), before)

    def test_a_failure_stops_the_run_and_keeps_what_earlier_commands_did(self):
        r = self.env.run("-e", "-f", "SYSTEM", "-f", "x", "-e")
        self.assertEqual(r.returncode, 255)
        self.assertEqual(r.stdout, "Empty (complete)\nFill defaults\nFill defaults\n")
        system = self.count()
        self.assertGreater(system, 0)
        self.assertEqual(self.count(where="transactionLock <> 0"), 0)  # -f writes committed rows

    def test_fill_defaults_of_a_device(self):
        self.env.run("-e")
        r = self.env.run("-f", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.env.value(TYPES, 2, "deviceType"), "32870")
        self.assertIsNone(self.env.value(TYPES, 0, "deviceType"))

    def test_schema_import_checks_first(self):
        xsd = self.env.write("strict.xsd", """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
<xs:element name="Config"><xs:complexType><xs:sequence>
<xs:element name="SchemaVersion" type="xs:string"/>
<xs:element name="AnnunciatorConfig" minOccurs="0"><xs:complexType><xs:sequence>
<xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:complexType></xs:element>
</xs:sequence></xs:complexType></xs:element>
</xs:schema>""")
        # The short import converts the model name of deviceType.
        good = self.env.write("good.xml", "<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>"
                              "<deviceType>VX48+00</deviceType></AnnunciatorConfig></Config>")
        bad = self.env.write("bad.xml", "<Config><Other/></Config>")
        r = self.env.run("-s", "1", bad, xsd)
        self.assertEqual(r.returncode, 255)
        self.assertTrue(r.stdout.startswith("Check: %s against: %s\n" % (bad, xsd)), r.stdout)
        self.assertIn(b"Other", self.env.read("KVO", "tmp", "schemaCheck.log"))
        self.assertEqual(r.stderr.splitlines()[-1], "exception: Error: schema validation error "
                         "in file: %s schema: %s" % (bad, xsd))

        r = self.env.run("-s", "1", good, xsd)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Processing: %s\nStart: populateFromSFTPXML\n" % good, r.stdout)
        self.assertEqual(self.env.value(TYPES, 1, "devicePresent", 1), "1")
        self.assertEqual(self.env.value(TYPES, 1, "deviceType", 1), "102")
        r = self.env.run("-s", "1", good, self.env.path("missing.xsd"))
        self.assertEqual(r.returncode, 255)


if __name__ == "__main__":
    unittest.main()
