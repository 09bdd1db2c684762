"""The typical road across the real programs: an administrator logs in at
Frontgate, changes a reporting channel through Datagate and commits it,
opens the link to the simulated signalling module on a pseudo-terminal behind
KVO/dev/COM1, writes the parameter image, then image and device archive (built
by the real Emittra), sees a report of the module in the input data, and logs
out, which ends Lineward."""
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from installed_tree import WebServer, install_tree  # noqa: E402
from link_rig import SimulatedModule, log_tail, wait_for, wait_for_free_port  # noqa: E402
from road_support import admin_session, lineward_pids, require_programs  # noqa: E402

CHANNELS = "/devices/reportingChannels"
DELAY_WORD = 51          # word 51 + ch of a station block: the channel's delay time


def channel(groups, index):
    return next(g["data"] for g in groups if g["listIndex"] == index)


def input_item(xml, kind, nr):
    m = re.search(r'<InputDataItem type="%s" nr="%d" >\n<Value QA="(\d)" OS="(\d)" >([0-9A-F]+)</Value>'
                  % (kind, nr), xml)
    return m and (m.group(1), m.group(2), m.group(3))


class TypicalRoad(unittest.TestCase):
    def setUp(self):
        require_programs(self, "Lineward", "Frontgate", "Datagate", "Emittra")
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = install_tree(os.path.join(self.tmp.name, "B"))
        # 1106-byte station blocks, so the whole block travels
        self.module = SimulatedModule(self.tree, "COM1", config_type=2)

    def tearDown(self):
        self.module.stop()
        self.tmp.cleanup()

    def command_log(self):
        polls = "47 65 74 5a 65 6c 44 61 74 61"  # GetZelData
        return log_tail(self.tree, "comm2.log", 40, without=(polls,))

    def test_change_commit_write_report_logout(self):
        try:
            self.road()
        except AssertionError as e:
            # A client of another run on this machine may reach this Lineward
            # on the fixed port: the command log shows what it received.
            raise AssertionError("%s\nLineward's command log:\n%s" % (e, self.command_log())) from None

    def road(self):
        wait_for_free_port()
        with WebServer(self.tree) as web:
            gate, data = admin_session(self, self.tree, web)
            data.call("fillDBWithDeviceDefaults", device=0)
            before = channel(data.call("getDataByNodePath", nodePath=CHANNELS), 5)["delayTime"]
            self.assertEqual(before, "0")
            data.call("setDataByNodePath", nodePath=CHANNELS,
                      data=[{"listIndex": 5, "data": {"delayTime": "1234"}}])
            self.assertEqual(channel(data.call("getDataByNodePath", nodePath=CHANNELS), 5)["delayTime"], "0")
            self.assertEqual(data.call("commit"), {"action": "commit", "status": "ok"})
            # a later change that is never committed must not reach the module
            data.call("setDataByNodePath", nodePath=CHANNELS,
                      data=[{"listIndex": 5, "data": {"delayTime": "4321"}}])

            reply = gate.command("IniRvlComm", params={"port": "1"})
            self.assertIn('<Message code="0"/>', reply)
            self.assertEqual(gate.command("WriRvlPAlt", params={"port": "1"}), "ok\t")
            self.assertEqual(self.module.block_word(0, 0), 1, "station number of block 0")
            self.assertEqual(self.module.block_word(0, DELAY_WORD + 5), 1234)
            self.assertEqual(self.module.block_word(0, DELAY_WORD + 4), 0)
            self.assertEqual(self.module.block_word(0, 552), 1)

            # the full write: Lineward has the real Emittra build the device
            # archive, then sends the image and that archive
            self.assertIn('<Message code="0"/>', gate.command("IniRvlComm", params={"port": "1"}))
            self.assertEqual(gate.command("WriRvlPara"), "ok\t")
            self.assertEqual(self.module.block_word(0, DELAY_WORD + 5), 1234)
            with open(os.path.join(self.tree.tmp, "device_to_rvlp.7z"), "rb") as f:
                archive = f.read()
            self.assertTrue(archive.startswith(b"7z\xbc\xaf\x27\x1c"), archive[:16])
            self.assertEqual(bytes.fromhex(self.module.state()["archive"]), archive)
            with open(os.path.join(self.tree.tmp, "exportZip.log")) as f:
                self.assertIn("Write: %s/KVO/tmp/RVLZipExport/device_rvlp_new.xml\n" % self.tree.base, f.read())

            # the write closed the port; open the link again and let the module report
            self.assertIn('<Message code="0"/>', gate.command("IniRvlComm", params={"port": "1"}))
            self.module.request("report 1 5 3 0")
            wait_for(lambda: (input_item(gate.command("GetZelData"), "channel", 6) or "")[2:] == ("3",),
                     30, "channel 6 to carry the reported value")

            self.assertEqual(gate.command("lgout"), "ok\t")
            self.assertEqual(lineward_pids(self.tree), [], "logout ends Lineward")
            with open(os.path.join(self.tree.tmp, "cgiSessionTable")) as f:
                self.assertEqual(f.read(), "")
            with self.assertRaisesRegex(RuntimeError, "SESSION_ERROR002"):
                data.call("getDataByNodePath", nodePath=CHANNELS)


if __name__ == "__main__":
    unittest.main()
