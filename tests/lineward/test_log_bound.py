"""Lineward's comm.log and comm2.log, pushed past their bound while it
runs, go to their .bak (an older one replaced) with their lines whole."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from installtree import InstallTree  # noqa: E402
from lineward_support import port_bytes  # noqa: E402
from link_rig import LinewardProcess, command, status_of, wait_for  # noqa: E402

BOUND = 1 << 20  # kLogBound in common/log_file.h
STAMP = rb"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}:: "
# Written in two pieces, the port opened in between.
PORT_LINE = STAMP + rb"ComPort: /dev/ttyS98 RvlPort: -1\r\n"


def fill(path, size):
    """Appends whole lines to `path` until it holds `size` bytes; returns
    what was appended."""
    missing = size - os.path.getsize(path)
    lines = [b"filler line %019d\n" % i for i in range(missing // 32 - 1)]
    last = missing - 32 * len(lines)
    text = b"".join(lines) + b"x" * (last - 1) + b"\n"
    with open(path, "ab") as f:
        f.write(text)
    return text


class LogsOfARunningLineward(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree().install_programs(("Lineward",))
        self.addCleanup(self.tree.cleanup)

    def tmp(self, name):
        return self.tree.path("KVO", "tmp", name)

    def test_link_and_command_logs_go_to_their_backups_at_the_bound(self):
        with LinewardProcess(self.tree) as lw:
            wait_for(lambda: os.path.exists(self.tmp("comm2.log")), 10, "comm2.log")
            for name in ("comm.bak", "comm2.bak"):
                with open(self.tmp(name), "wb") as f:
                    f.write(b"older\n")
            before = {name: lw.tmp_file(name) for name in ("comm.log", "comm2.log")}
            # The port line's first piece stays below the bound, its second
            # carries the file past it: the line stays whole in comm.log.
            filler = {"comm.log": fill(self.tmp("comm.log"), BOUND - 50),
                      "comm2.log": fill(self.tmp("comm2.log"), BOUND - 5)}
            for _ in range(2):  # COM99 cannot be opened
                self.assertEqual(status_of(command(b"IniRvlComm", port_bytes(99))), 12)

            bak = lw.tmp_file("comm.bak")
            head = before["comm.log"] + filler["comm.log"]
            self.assertEqual(bak[:len(head)], head)
            self.assertRegex(bak[len(head):], b"\\A" + PORT_LINE + b"\\Z")
            self.assertRegex(lw.tmp_file("comm.log"), b"\\A" + PORT_LINE + b"\\Z")

            # The first request's line would carry comm2.log past the bound.
            self.assertEqual(lw.tmp_file("comm2.bak"), before["comm2.log"] + filler["comm2.log"])
            lines = lw.tmp_file("comm2.log").split(b"\n")
            self.assertRegex(lines[0], b"\\A" + STAMP + b"CGI Pkt rcv: ")
            self.assertEqual(len([line for line in lines if re.search(b"CGI Pkt rcv", line)]), 2)


if __name__ == "__main__":
    unittest.main()
