"""An XML file above the size Ingestra parses is refused before parsing, for
the imports and the schema check alike; a compressed file is not unpacked."""
import gzip
import subprocess
import unittest

from ingestra_env import IngestraEnv, node_format

# kMaxXmlFileBytes of common/xml_bound.h.
MAX_XML_BYTES = 16 << 20


class XmlSizeBound(unittest.TestCase):
    def setUp(self):
        self.env = IngestraEnv()

    def tearDown(self):
        self.env.cleanup()

    def test_a_file_above_the_bound_is_refused_before_parsing(self):
        big = self.env.path("big.xml")
        with open(big, "wb") as f:  # sparse: nothing to read, nothing to parse
            f.truncate(MAX_XML_BYTES + 1)
        refusal = 'exception: Error: file "%s" is larger than %d bytes\n' % (big, MAX_XML_BYTES)
        schema = self.env.write("schema.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"/>')
        for args in (["-i", "0", "0", big], ["-i", "ALL", "ALL", big], ["-s", "0", big, schema]):
            with self.subTest(args=args):
                r = self.env.run("-p", "11", *args)
                self.assertEqual(r.returncode, 255)
                self.assertEqual(r.stderr, refusal)
                self.assertEqual(self.env.rows("SELECT count(*) FROM dataItems WHERE "
                                               "transactionLock = 1"), [(0,)])

    def test_a_compressed_file_is_not_unpacked(self):
        document = node_format([("time", "/system/time", {0: {"timeZone": "7"}})])
        packed = self.env.write("packed.xml", gzip.compress(document.encode()))
        # libxml2's diagnostics quote the packed bytes: the output is read as bytes.
        r = subprocess.run([self.env.program, "-p", "11", "-i", "SYSTEM", "SYSTEM", packed],
                           cwd=self.env.base, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=120)
        self.assertEqual(r.returncode, 255)
        self.assertTrue(r.stderr.endswith(b'exception: Error: unable to parse file "%s\n'
                                          % packed.encode()), r.stderr)
        plain = self.env.write("plain.xml", document)
        self.assertEqual(self.env.run("-p", "11", "-i", "SYSTEM", "SYSTEM", plain).returncode, 0)


if __name__ == "__main__":
    unittest.main()
