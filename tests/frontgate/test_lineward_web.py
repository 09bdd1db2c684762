"""Frontgate with the real Lineward and the simulated signalling module on a
pseudo-terminal behind KVO/dev/COM1."""
import os
import subprocess
import sys
import tempfile
import time

from gateway_fixture import GatewayTest, HERE, main, owns_listener, wait_for, wait_for_free_port
from link_rig import PORT
from other_user import NOBODY, ListenerOfNobody

MODULE = os.path.join(os.path.dirname(HERE), "support", "signalling_module.py")


class WithTheRealLineward(GatewayTest):
    real_lineward = True

    @classmethod
    def prepare(cls):
        cls.run_dir = tempfile.mkdtemp(prefix="module_")
        cls.module = subprocess.Popen(
            [sys.executable, MODULE, "--pty", cls.tree.path("KVO", "dev", "COM1"),
             "--control", os.path.join(cls.run_dir, "control.sock")],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        line = cls.module.stdout.readline()
        if not line.startswith("READY"):
            cls.module.kill()
            raise RuntimeError("simulated module did not start: %r" % line)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.module.kill()
        cls.module.wait()
        cls.module.stdout.close()

    def test_link_input_data_stop_and_logout(self):
        # Other builds on this machine may hold the command port for a while;
        # the commands below must reach the Lineward this login starts.
        wait_for_free_port(180)
        sid = self.login("user", "u")
        pids = self.lineward_pids()
        self.assertEqual(len(pids), 1)
        wait_for(lambda: owns_listener(pids[0]), 180, "Lineward to listen")
        cmd = lambda c: self.post("ses=%s&CMD=%s" % (sid, c))

        status, ctype, text = cmd("reaSwVer")
        self.assertIn('<Version prog="Lineward" v="v2.4.4" />', text)

        status, ctype, text = cmd('IniRvlComm?port="1"')
        self.assertEqual(ctype, "text/xml")
        self.assertTrue(text.startswith(
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Response>'
            '\n\t<Message code="0"/>'
            '\n\t<Device nr="0">'
            '\n\t\t<DeviceType type="ZEL" modbus="0" extended="0" crc="0x   0" />'
            '\n\t\t<PowerSupply redundant="0" version="v2.00"/>'
            '\n\t\t<Channel count="16" rgb="0"/>\n\t\t<Relay count="8"/>\n\t</Device>'), text)
        self.assertIn("\n\t<Raw>00:00:00:00:00:00\r\n2\t290\t0\t0\t0\t0\t0\t0\t0\n\t</Raw>", text)

        # Once the read-out is in, the dump lists the station's 48 channels.
        deadline = time.monotonic() + 30
        while True:
            status, ctype, text = cmd("GetZelData")
            if text.count('type="channel"') == 48 or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertEqual(text.count('type="channel"'), 48, text[:500])
        self.assertIn('<InputDataItem type="channel" nr="1" >\n<Value QA="', text)
        self.assertIn('<InputDataItem type="COM" nr="0" >', text)

        self.assertEqual(cmd("RvlStop")[2], "ok\t")
        self.logout(sid)
        self.assertEqual(self.lineward_pids(), [])

    def test_port_taken_by_another_user_before_the_login(self):
        # Another user binds the port while no Lineward runs; the Lineward of
        # the next login cannot bind it, and nothing relayed reaches the
        # stand-in. Once it has gone, Lineward binds and is served.
        wait_for_free_port(180)
        with ListenerOfNobody(PORT) as listener:
            sid = self.login()
            pids = self.lineward_pids()
            self.assertEqual(len(pids), 1)
            wait_for(lambda: "fehler cgi bind 98" in self.read("KVO", "tmp", "comm.log"), 30,
                     "Lineward's bind to fail")
            for command in ('SetZelData?a="1"&b="2"&c="3"', 'WriRvlPara?port="1"', "GetZelData"):
                with self.subTest(command):
                    self.assertEqual(self.reply("ses=%s&CMD=%s" % (sid, command)), "cgiConnBad")
        self.assertEqual(listener.received, b"")
        self.assertIn("CGI listener refused (uid %d)\n" % NOBODY, self.read("KVO", "tmp", "FCGI.log"))
        wait_for(lambda: owns_listener(pids[0]), 30, "Lineward to listen")
        self.assertEqual(self.reply('ses=%s&CMD=SetZelData?a="1"&b="2"&c="3"' % sid), "ok\t")
        self.logout(sid)


if __name__ == "__main__":
    main()
