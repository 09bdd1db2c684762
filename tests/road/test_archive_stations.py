"""Through the web, the real Frontgate, Datagate, Lineward and Emittra with
the simulated signalling module: a parameter write whose device archive
would lack a station of its image sends nothing, and the module keeps the
archive it stored."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from installed_tree import WebServer, install_tree  # noqa: E402
from link_rig import SimulatedModule, log_tail, wait_for_free_port  # noqa: E402
from road_support import admin_session, require_programs  # noqa: E402

DEVICES = "/devices/deviceConfigurations"


class ArchiveStations(unittest.TestCase):
    def setUp(self):
        require_programs(self, "Lineward", "Frontgate", "Datagate", "Emittra")
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = install_tree(os.path.join(self.tmp.name, "B"))
        self.module = SimulatedModule(self.tree, "COM1", config_type=2, device_words=[0x0103, 0x0103, 0, 0])

    def tearDown(self):
        self.module.stop()
        self.tmp.cleanup()

    def test_a_station_without_its_device_file_is_not_written(self):
        wait_for_free_port()
        with WebServer(self.tree) as web:
            gate, data = admin_session(self, self.tree, web)
            for device in (0, 1):
                data.call("fillDBWithDeviceDefaults", device=device)

            def write():
                self.module.request("clear")
                self.assertIn('<Message code="0"/>', gate.command("IniRvlComm", params={"port": "1"}))
                return gate.command("WriRvlPara")

            self.assertEqual(write(), "ok\t")
            stored = self.module.state()["archive"]
            self.assertTrue(stored)

            cases = [  # what changes, the station the outcome line names
                (lambda: data.call("setDataByNodePath", nodePath=DEVICES,
                                   data=[{"listIndex": 1, "data": {"deviceType": "0"}}]), "station 1"),
                (lambda: data.call("setDataByNodePath", nodePath=DEVICES,
                                   data=[{"listIndex": 0, "data": {"deviceType": "0"}}]), "station 0"),
                (lambda: data.call("deleteDeviceData", device=0), "station 0"),
                (lambda: data.call("deleteDeviceData", device=1), "no station"),
            ]
            for change, named in cases:
                with self.subTest(named):
                    change()
                    self.assertEqual(data.call("commit"), {"action": "commit", "status": "ok"})
                    self.assertEqual(write(), "err\t cgiErrWri")
                    state = self.module.state()
                    self.assertEqual(state["write_packets"], [])
                    self.assertEqual(state["archive"], stored)
                    tail = log_tail(self.tree, "comm2.log", 6)
                    self.assertRegex(tail, r"Parameter to RVLP: %s[^\n]*, nothing sent\n" % named)
            self.assertEqual(gate.command("lgout"), "ok\t")


if __name__ == "__main__":
    unittest.main()
