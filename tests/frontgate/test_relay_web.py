"""Commands relayed to a double of Lineward's command socket, through lighttpd."""
import struct

from gateway_fixture import GatewayTest, main
from lineward_double import COMMAND_PORT, LinewardDouble, Late, NotListening, Pieces, Silent, status
from other_user import NOBODY, ListenerOfNobody


def dump(*triplets):
    words = [1 + 3 * len(triplets)] + [w for t in triplets for w in t]
    return struct.pack("<%dH" % len(words), *words)


def record(format_, device_words):
    r = bytearray(44)
    struct.pack_into("<HH4H", r, 2, 0, format_, *device_words)
    return bytes(r)


class RelayThroughTheWebServer(GatewayTest):
    relay_timeout_ms = 1500  # the 95 s wait, shortened for the failure cases

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # An administrator session and a user session can't coexist; the
        # user's rights are checked in test_user_rights.
        cls.sid = None

    def setUp(self):
        if not type(self).sid:
            type(self).sid = self.login()

    def relay(self, command, behaviour):
        with LinewardDouble(behaviour) as double:
            result = self.post("ses=%s&CMD=%s" % (self.sid, command))
        return result, double.requests

    def test_input_data(self):
        data = dump((0x0101, 0x0C80, 0x00C0), (0x00FF, 2, 0))
        (st, ctype, text), requests = self.relay("GetZelData", lambda req: data)
        self.assertEqual(requests, [b"GetZelData"])
        self.assertEqual(ctype, "text/xml")
        self.assertEqual(
            text,
            '<html><head><meta http-equiv="Content-Type" content="xml/html; charset=ISO-8859-1">'
            "</meta></head><body>\n<Response>\n<Block>"
            '\n<InputDataItem type="channel" nr="1" >\n<Value QA="1" OS="1" >C80</Value>\n</InputDataItem>'
            '\n<InputDataItem type="COM" nr="0" >\n<Value QA="0" OS="0" >2</Value>\n</InputDataItem>'
            "\n</Block>\n</Response>\n</body></html>")

    def test_largest_dump_in_pieces(self):
        triplets = [(0x0001 | (i % 200) << 8, i, 0) for i in range(640)]
        data = dump(*triplets)
        self.assertEqual(len(data), 3842)
        (st, ctype, text), _ = self.relay("GetZelData", lambda req: Pieces([data[:1000], data[1000:]]))
        self.assertEqual(text.count("<InputDataItem"), 640)
        self.assertIn(">27F</Value>", text)  # the last item's value, 639

    def test_status_commands(self):
        cases = [
            ("SetZelData?a=\"1\"&b=\"2\"&c=\"255\"", b"SetZelData\x01\x02\xff", status(0), "ok\t"),
            ("SetZelData?a=\"1\"&b=\"2\"&c=\"3\"", b"SetZelData\x01\x02\x03", status(12), "err\t cgiErrWri"),
            ("WriRvlPara?port=\"3\"", b"WriRvlPara3\x00\x00", status(0), "ok\t"),
            ("WriRvlPAlt?port=\"12\"", b"WriRvlPAlt12\x00", status(11), "err\t cgiErrWri"),
            ("RvlStop", b"RvlStop\x00\x00\x00", status(0), "ok\t"),
        ]
        for command, request, answer, expected in cases:
            with self.subTest(command):
                (st, ctype, text), requests = self.relay(command, lambda req: answer)
                self.assertEqual(requests, [request])
                self.assertEqual(ctype, "text/html")
                self.assertEqual(text, expected)

    def test_set_zel_data_with_bad_values_relays_nothing(self):
        for params in ('a="1"&b="2"&c="256"', 'a="1"&b="2"', 'a="x"&b="2"&c="3"', 'a="-1"&b="2"&c="3"'):
            with self.subTest(params):
                (st, ctype, text), requests = self.relay("SetZelData?" + params, lambda req: status(0))
                self.assertEqual(text, "err\t cgiErrWri")
                self.assertEqual(requests, [])

    def test_port_commands_give_device_xml(self):
        for name in ("IniRvlComm", "ReaRvlPara", "ReaRvlConf", "reaRvlSize"):
            with self.subTest(name):
                (st, ctype, text), requests = self.relay(
                    name + '?port="12"', lambda req: record(3, (0x0003, 0, 0, 0)))
                self.assertEqual(requests, [name.encode() + b"12\x00"])
                self.assertEqual(ctype, "text/xml")
                self.assertTrue(text.startswith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                                                '\n<Response>\n\t<Message code="0"/>\n\t<Device nr="0">'), text)
                self.assertIn('<Channel count="16" rgb="0"/>', text)
        (st, ctype, text), requests = self.relay("IniRvlComm", lambda req: status(12))
        self.assertEqual(requests, [b"IniRvlComm\x00\x00\x00"])  # no port parameter
        self.assertTrue(text.endswith('<Message code="12"/>\n</Response>'), text)

    def test_failures_of_the_command_socket(self):
        with NotListening():
            self.assertEqual(self.reply("ses=%s&CMD=RvlStop" % self.sid), "cgiConnBad")
        # Lineward closes without a reply: nothing is written at all.
        (st, _, text), requests = self.relay("GetZelData", lambda req: None)
        self.assertEqual((st, requests), (500, [b"GetZelData"]))
        # No reply, or one that comes after the wait.
        for behaviour in (Silent(), Late(4, status(0))):
            with self.subTest(type(behaviour).__name__):
                (st, _, text), _ = self.relay("RvlStop", lambda req: behaviour)
                self.assertEqual(text, "cgiSockStop")
        log = self.read("KVO", "tmp", "FCGI.log")
        self.assertIn("RCV_Len=0\n", log)
        self.assertIn("RCV Timeout\n", log)
        # Frontgate serves the next request normally.
        self.assertEqual(self.reply("ses=%s&CMD=sessTrig" % self.sid), "ok")

    def test_listener_of_another_user_gets_nothing(self):
        # The port is free whenever Lineward does not run: another user's
        # listener there is no Lineward, for every relayed command.
        commands = ('SetZelData?a="1"&b="2"&c="3"', 'WriRvlPara?port="1"', 'WriRvlPAlt?port="1"',
                    "GetZelData", "RvlStop", 'IniRvlComm?port="1"', 'ReaRvlPara?port="1"',
                    'ReaRvlConf?port="1"', 'reaRvlSize?port="1"')
        with ListenerOfNobody(COMMAND_PORT) as listener:
            for command in commands:
                with self.subTest(command):
                    status_, ctype, text = self.post("ses=%s&CMD=%s" % (self.sid, command))
                    self.assertEqual((ctype, text), ("text/html", "cgiConnBad"))
        self.assertGreaterEqual(listener.connections, len(commands))
        self.assertEqual(listener.received, b"")
        self.assertIn("CGI listener refused (uid %d)\n" % NOBODY, self.read("KVO", "tmp", "FCGI.log"))
        # Our own user's listener is served as before.
        (st, ctype, text), requests = self.relay("RvlStop", lambda req: status(0))
        self.assertEqual((text, requests), ("ok\t", [b"RvlStop\x00\x00\x00"]))

    def test_user_rights(self):
        self.logout(self.sid)
        user = self.login("user", "u")
        try:
            with LinewardDouble(lambda req: status(0)) as double:
                for command in ('SetZelData?a="1"&b="2"&c="3"', "WriRvlPara", "WriRvlPAlt"):
                    self.assertEqual(self.reply("ses=%s&CMD=%s" % (user, command)), "err\t'AccessRight'")
                self.assertEqual(self.reply("ses=%s&CMD=RvlStop" % user), "ok\t")
            self.assertEqual(double.requests, [b"RvlStop\x00\x00\x00"])
        finally:
            self.logout(user)
            type(self).sid = None


if __name__ == "__main__":
    main()
