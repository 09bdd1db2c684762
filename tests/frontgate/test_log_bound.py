"""Frontgate's logs, pushed past their bound while it runs, go to their
.bak (an older one replaced) with their lines whole; what a client sent
reaches them as part of one line, cut short."""
import os
import shutil

from gateway_fixture import HERE, GatewayTest, main

BOUND = 1 << 20  # kLogBound in common/log_file.h
CLIENT_TEXT_MAX = 256  # kClientTextMax in common/log_text.h
CHECK = "strcmp(sessionID, cgiSessionsTable->sid) => 0"


def fill(path, size):
    """Appends whole lines to `path` until it holds `size` bytes; returns
    what was appended."""
    missing = size - (os.path.getsize(path) if os.path.exists(path) else 0)
    lines = ["filler line %019d\n" % i for i in range(missing // 32 - 1)]
    last = missing - 32 * len(lines)
    text = "".join(lines) + "x" * (last - 1) + "\n"
    with open(path, "a") as f:
        f.write(text)
    return text


class LogsOfARunningFrontgate(GatewayTest):
    @classmethod
    def prepare(cls):
        shutil.copy2(os.path.join(HERE, "tool_double.py"), cls.tree.program("Emittra"))

    def tmp(self, name):
        return self.tree.path("KVO", "tmp", name)

    def setUp(self):
        self.reply("ses=&CMD=getVersion")  # Frontgate has started and opened its logs
        for name in ("sess.bak", "FCGI.bak", "ZELConfigExport.bak"):
            self.write(("KVO", "tmp", name), "older\n")

    def test_a_user_name_is_logged_escaped_and_cut(self):
        cases = [  # the name as sent (URL-encoded), as logged
            ("adm%0A19.12.2026+fake+line", "adm\\x0a19.12.2026 fake line"),
            ("a" * (1 << 20), "a" * (CLIENT_TEXT_MAX - 4) + "\\..."),
        ]
        for sent, logged in cases:
            with self.subTest(sent[:30]):
                before = self.read("KVO", "tmp", "sess.log")
                self.assertEqual(self.reply("ses=&CMD=lgin&usr=%s&knw=a" % sent), "err\t'authInvalPass'")
                line = "zelUserLogin2: %s pUsrName %s\n" % (self.tree.path("KVO", "cfg", "usr.cfg"), logged)
                self.assertEqual(self.read("KVO", "tmp", "sess.log")[len(before):], line)

    def test_session_checks_push_sess_log_to_its_backup(self):
        sid = self.login()
        before = self.read("KVO", "tmp", "sess.log")
        filler = fill(self.tmp("sess.log"), BOUND - 20 * len(CHECK))
        for _ in range(40):
            self.assertEqual(self.reply("ses=%s&CMD=sessTrig" % sid), "ok")
        bak, log = self.read("KVO", "tmp", "sess.bak"), self.read("KVO", "tmp", "sess.log")
        # The checks carry no line end: the file is cut between two of them.
        self.assertTrue(bak.startswith(before + filler), bak[:200])
        checks = bak[len(before + filler):]
        self.assertEqual(checks, CHECK * (len(checks) // len(CHECK)))
        self.assertEqual(log, CHECK * (40 - len(checks) // len(CHECK)))
        self.assertLessEqual(len(bak), BOUND + len(CHECK))
        self.logout(sid)

    def test_request_lines_push_fcgi_and_tool_logs_to_their_backups(self):
        sid = self.login()
        # Frontgate's own log is rotated before a line that would carry it
        # past the bound, a tool's log before a run once it holds the bound.
        cases = [  # log, filled to, request, its reply, the line it writes
            ("FCGI", BOUND - 1, "ses=%s&CMD=chgKnw&wrong;new" % sid, "'err'\t", "User aus Table1: admin\n"),
            ("ZELConfigExport", BOUND, "ses=%s&CMD=expZipPro" % sid, "err\t fileTransErr", "Emittra double ran\n"),
        ]
        for name, size, request, answer, line in cases:
            with self.subTest(name):
                log = self.tmp(name + ".log")
                before = self.read("KVO", "tmp", name + ".log") if os.path.exists(log) else ""
                filler = fill(log, size)
                self.assertEqual(self.reply(request), answer)
                self.assertEqual(self.read("KVO", "tmp", name + ".bak"), before + filler)
                self.assertEqual(self.read("KVO", "tmp", name + ".log"), line)
        self.logout(sid)


if __name__ == "__main__":
    main()
