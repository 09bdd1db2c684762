"""Names and texts of uploaded and read-back files reach Ingestra's standard
output and standard error (the upload log, the read-back log) escaped and cut
as a client's text is: control characters and the backslash as \\xNN, at most
256 bytes, never a line of their own. Archive entry names (-q, -z), the
names of a project's checksum list, what libxml2 quotes from a document and
the validator's messages."""
import os
import subprocess
import tempfile
import unittest
import zipfile

from ingestra_env import IngestraEnv, device_config, meta, pack

BOUND = 256
HOSTILE = "a\rFAKE\x0b\x0c\x7f\x1b[31m\x07\\"
HOSTILE_LOGGED = "a\\x0dFAKE\\x0b\\x0c\\x7f\\x1b[31m\\x07\\x5c"


def raw_controls(text):
    return sorted({"%02x" % ord(c) for c in text if (ord(c) < 0x20 and c != "\n") or ord(c) == 0x7f})


class OutsideText(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()
        self.json = self.env.path("KVO", "tmp", "import.json")

    def tearDown(self):
        self.env.cleanup()

    def assert_one_escaped_line(self, output, head, within=BOUND):
        """`output` holds exactly one line that begins with `head`, of at
        most `within` bytes; nothing in it is a raw control character and no
        line begins with the hostile text's FAKE."""
        self.assertEqual(raw_controls(output), [], output[:400])
        lines = [line for line in output.split("\n") if line.startswith(head)]
        self.assertEqual(len(lines), 1, output[:400])
        self.assertLessEqual(len(lines[0].encode()), within, lines[0][:300])
        self.assertFalse([line for line in output.split("\n") if line.startswith("FAKE")], output[:400])
        return lines[0]

    def zip_upload(self, names):
        path = self.env.path("upload.pcf")
        with zipfile.ZipFile(path, "w") as z:
            for name in names:
                z.writestr(name, "<Config/>")
        return path

    def test_refused_entry_names_of_an_upload(self):
        # 65,000 characters after the escapes: the line is cut, ends with the mark.
        for name, reason in (("../" + HOSTILE + "b" * 65000, "unsafe path: ../"),
                             ("/" + HOSTILE + "\nFAKE LINE", "unsafe path: /")):
            with self.subTest(reason=reason, length=len(name)):
                r = self.env.run("-q", self.zip_upload([name]), "pcf", self.json)
                self.assertEqual(r.returncode, 22, r.stderr)
                line = self.assert_one_escaped_line(r.stdout, "Refused: ")
                self.assertTrue(line.startswith("Refused: " + reason + HOSTILE_LOGGED), line)
                self.assertEqual(raw_controls(r.stderr), [])

    def test_entry_names_the_archiver_fails_on(self):
        # Safe by its path, too long for the file system: the archiver's own
        # error names it, on standard error.
        r = self.env.run("-q", self.zip_upload([HOSTILE + "\nFAKE LINE" + "c" * 300]), "pcf", self.json)
        self.assertEqual(r.returncode, 22, r.stderr)
        self.assertEqual(raw_controls(r.stdout), [])
        line = self.assert_one_escaped_line(r.stderr, "ERROR: ")
        self.assertIn(HOSTILE_LOGGED + "\\x0aFAKE LINEccc", line)
        self.assertTrue(r.stderr.endswith("Could not inflate file!\n"), r.stderr)

    def test_names_of_the_checksum_list(self):
        files = {"system-config.xml": device_config(0, 33058)}
        hostile = "evil\x1b]0;FAKE\x07\x0b" + "m" * 900 + ".xml"
        listed = dict(files, meta=meta(files) + "%s  ./%s\n" % ("0" * 64, hostile))
        r = self.env.run("-q", pack(self.env.path("upload.pcf"), listed, "test archive password"), "pcf",
                         self.json)
        self.assertEqual(r.returncode, 1, r.stderr)
        line = self.assert_one_escaped_line(r.stderr, "File evil")
        self.assertTrue(line.startswith("File evil\\x1b]0;FAKE\\x07\\x0bmmm"), line)
        self.assertTrue(line.endswith("\\..."), line)

    def test_refused_entry_names_of_a_read_back(self):
        # An absolute path stored in a 7z archive, through a folder whose name
        # carries the escapes.
        with tempfile.TemporaryDirectory() as work:
            folder = os.path.join(work, HOSTILE.replace("\\", "") + "x" * 200)
            os.mkdir(folder)
            with open(os.path.join(folder, "device_rvlp_new.xml"), "w") as f:
                f.write("<Config/>")
            archive = self.env.path("device_from_rvlp.7z")
            subprocess.run(["7z", "a", "-t7z", "-spf", archive, os.path.join(folder, "device_rvlp_new.xml")],
                           check=True, capture_output=True, timeout=60)
        r = self.env.run("-p", "0x02", "-z", archive)
        self.assertEqual(r.returncode, 255, r.stderr)
        line = self.assert_one_escaped_line(r.stdout, "Refused: ")
        self.assertIn("a\\x0dFAKE\\x0b\\x0c\\x7f\\x1b[31m\\x07xxx", line)
        self.assertTrue(r.stderr.endswith("exception: Unpacking parameters failed!\n"), r.stderr)

    def test_what_libxml2_quotes_from_a_document(self):
        cases = {
            # The parser quotes the line it stopped at.
            "a quoted line": "<Config>\n<a>FAKE\x1b[2J\x07 %s</a>\n</Config>\n" % ("q" * 400),
            # ... and the names of a tag mismatch.
            "a long name": "<Config><%s></x></Config>\n" % ("n" * 40000),
        }
        for what, text in cases.items():
            with self.subTest(what):
                r = self.env.run("-p", "2", "-i", "0", "0", self.env.write("device.xml", text))
                self.assertEqual(r.returncode, 255, r.stderr)
                self.assertEqual(raw_controls(r.stderr), [])
                for line in r.stderr.split("\n"):
                    self.assertLessEqual(len(line.encode()), BOUND + 200, line[:300])
                self.assertIn("exception: Error: unable to parse file \"", r.stderr)
        # A well-formed file whose root element is no Config names it.
        r = self.env.run("-p", "2", "-i", "0", "0", self.env.write("device.xml", "<%s/>" % ("R" * 40000)))
        self.assertEqual(r.returncode, 255, r.stderr)
        line = self.assert_one_escaped_line(r.stderr, "exception: Error: root element <",
                                            within=BOUND + 200)
        self.assertIn("R\\...> is not Config in file: ", line)

    def test_validator_messages_quote_values_on_one_line(self):
        schema = self.env.write("device.xsd", """<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Config"><xs:complexType><xs:sequence>
    <xs:element name="a" type="xs:int"/>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
""")
        xml = self.env.write("device.xml", "<Config><a>1\nFAKE LINE\x85%s</a></Config>\n" % ("v" * 400))
        r = self.env.run("-s", "0", xml, schema)
        self.assertEqual(r.returncode, 255, r.stderr)
        for output in (r.stdout, self.env.read("KVO", "tmp", "schemaCheck.log").decode()):
            line = self.assert_one_escaped_line(output, "Element 'a'")
            self.assertIn("1\\x0aFAKE LINE\\xc2\\x85vvv", line)


if __name__ == "__main__":
    unittest.main()
