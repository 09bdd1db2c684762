"""Lineward's start: the files it leaves, its version section, and a
second Lineward that binds the command port right after the first ended."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from installtree import InstallTree  # noqa: E402
from lineward_support import elf_section  # noqa: E402
from link_rig import LinewardProcess, command, status_of, wait_for  # noqa: E402

STAMP = rb"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}:: "


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree().install_programs(("Lineward",))
        self.addCleanup(self.tree.cleanup)

    def write_tmp(self, name, text):
        with open(self.tree.path("KVO", "tmp", name), "wb") as f:
            f.write(text)

    def test_logs_of_the_previous_run_become_backups(self):
        self.write_tmp("comm.log", b"previous link log")
        self.write_tmp("comm.bak", b"older link log")
        self.write_tmp("comm2.log", b"previous command log")
        with LinewardProcess(self.tree) as lw:
            wait_for(lambda: os.path.exists(self.tree.path("KVO", "tmp", "comm2.log")), 10,
                     "comm2.log")
            self.assertEqual(lw.tmp_file("comm.bak"), b"previous link log")
            self.assertEqual(lw.tmp_file("comm2.bak"), b"previous command log")
            self.assertRegex(lw.tmp_file("comm.log"), STAMP + rb"cgi bind o\.k\. \r\n")
            version = lw.tmp_file("Version_Lineward.txt")
            self.assertRegex(version, rb"^Lineward Version: v2\.4\.4, build date: "
                                      rb"[A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d\n\Z")

    def test_program_file_carries_its_version_section(self):
        section = elf_section(self.tree.program("Lineward"), ".version_info")
        self.assertEqual(section, b"FileDescription=Lineward\nFileVersion=v2.4.4\n")

    def test_second_lineward_binds_at_once_after_the_first_ended(self):
        with LinewardProcess(self.tree):
            # Lineward closes first after its reply, so its end of the
            # connection lingers in TIME_WAIT on port 51000.
            self.assertEqual(status_of(command(b"RvlStop")), 0)
        with LinewardProcess(self.tree) as second:
            self.assertEqual(status_of(command(b"RvlStop")), 0)
            log = second.tmp_file("comm.log")
            self.assertNotIn(b"fehler cgi bind", log)
            self.assertEqual(len(re.findall(rb"cgi bind o\.k\.", log)), 1)


if __name__ == "__main__":
    unittest.main()
