"""Login, session, chain and the small services through lighttpd (no command socket)."""
import os
import stat
import subprocess
import time

from gateway_fixture import GatewayTest, main, pids_of


class SessionThroughTheWebServer(GatewayTest):
    @classmethod
    def prepare(cls):
        # Left over from an earlier run: a published session and a Lineward.
        cls.write(("KVO", "tmp", "cgiSessionTable"), "A" * 32 + ":7:11\n")
        cls.leftover = subprocess.Popen([cls.tree.program("Lineward")], stdin=subprocess.DEVNULL)
        os.makedirs(cls.tree.path("KVO", "dev"), exist_ok=True)
        os.symlink("/dev/null", cls.tree.path("KVO", "dev", "COM4"))
        cls.write(("KVO", "tmp", "zel_diag"), "Grundmodul RVL Version: 5.1g\n build date: 7 (s)\r\n")
        # An upload body kept by an earlier run, readable by all.
        cls.write(("KVO", "tmp", "fileTrans.hlp"), "old")
        os.chmod(cls.tree.path("KVO", "tmp", "fileTrans.hlp"), 0o644)

    @classmethod
    def tearDownClass(cls):
        cls.leftover.wait(10)
        super().tearDownClass()

    def setUp(self):
        # Every test starts logged out.
        if self.tree and os.path.exists(self.tree.path("KVO", "tmp", "cgiSessionTable")):
            line = self.read("KVO", "tmp", "cgiSessionTable")
            if line:
                self.reply("ses=%s&CMD=lgout" % line.split(":")[0])

    def test_start_forgets_the_old_session_and_ends_a_leftover_lineward(self):
        self.reply("ses=&CMD=getVersion")
        self.assertEqual(self.leftover.wait(10), -15)
        self.assertEqual(self.read("KVO", "tmp", "cgiSessionTable"), "")
        self.assertIn("Frontgate v3.5.3 start new\n", self.read("KVO", "tmp", "FCGI.log"))
        self.assertFalse(os.path.exists(self.tree.path("KVO", "tmp", "fileTrans.hlp")))

    def test_requests_without_a_session(self):
        self.assertEqual(self.reply("ses=&CMD=getVersion"), "KVO-DLR-Brenvalt: v3.4.3")
        self.assert_no_reply("ses=&CMD=devTime")
        self.assert_no_reply("CMD=lgin&usr=admin&knw=a")      # no ses= token: three tokens
        self.assert_no_reply("ses=&CMD=lgin&usr=admin")       # no knw= token
        self.assert_no_reply("")
        self.assertEqual(self.reply("ses=x&CMD=sessTrig"), "err\t'sessWrong'")
        self.assertEqual(self.reply("ses=&CMD=lgin&x=admin&knw=a"), "err\t authAlreadyIn")
        self.assertEqual(self.reply("ses=&CMD=lgin&usr=admin&pw=a"), "err\t'authInvalPass'")
        self.assertEqual(self.reply("ses=&CMD=lgin&usr=admin&knw=wrong"), "err\t'authInvalPass'")

    def test_login_session_table_and_logout(self):
        self.assertEqual(self.lineward_pids(), [])
        reply = self.reply("ses=&CMD=lgin&usr=admin&knw=a")
        sid = reply.split("\t")[1]
        self.assertEqual(reply, "ok\t%s\t0\t7\t11" % sid)
        table = self.tree.path("KVO", "tmp", "cgiSessionTable")
        self.assertEqual(self.read("KVO", "tmp", "cgiSessionTable"), sid + ":7:11\n")
        self.assertEqual(stat.S_IMODE(os.stat(table).st_mode), 0o600)
        pids = self.lineward_pids()
        self.assertEqual(len(pids), 1)

        self.assertEqual(self.reply("ses=%s&CMD=sessTrig" % sid), "ok")
        self.assertEqual(self.reply("ses=%s&CMD=devTime&userAction=1" % sid), "ok\t")
        self.assertEqual(self.reply("ses=%s&CMD=nonsense" % sid), "err\t cgiErrWri")
        # The same administrator logging in again while active is refused,
        # and no second Lineward starts.
        self.assertEqual(self.reply("ses=&CMD=lgin&usr=admin2&knw=b"), "err\t'authAlreadyIn'")
        self.assertEqual(self.lineward_pids(), pids)

        self.assertEqual(self.reply("ses=%s&CMD=lgout2" % sid), "ok\t")
        self.assertEqual(self.read("KVO", "tmp", "cgiSessionTable"), "")
        self.assertEqual(self.lineward_pids(), [])
        self.assertEqual(self.reply("ses=%s&CMD=sessTrig" % sid), "err\tauthLogFirst")

        # The next login starts Lineward again.
        sid2 = self.login("user", "u")
        self.assertEqual(self.read("KVO", "tmp", "cgiSessionTable"), sid2 + ":3:1\n")
        again = self.lineward_pids()
        self.assertEqual(len(again), 1)
        self.assertNotEqual(again, pids)
        self.assertEqual(self.reply("ses=%s&CMD=SetZelData?a=\"1\"&b=\"2\"&c=\"3\"" % sid2),
                         "err\t'AccessRight'")
        self.assertEqual(self.reply("ses=%s&CMD=rstKnw&user;x;x" % sid2), "err\t'AccessRight'")
        # Until the user's session expires, an administrator waits for its logout.
        self.assertEqual(self.reply("ses=&CMD=lgin&usr=admin&knw=a"), "err\t'authInvalPass'")
        self.assertEqual(self.reply("ses=%s&CMD=sessTrig" % sid2), "ok")
        self.logout(sid2)

    def test_url_decoding_of_the_body(self):
        sid = self.login()
        # %26 is the token separator once decoded; '+' is a blank.
        self.assertEqual(self.reply("ses=%s%%26CMD%%3DsessTrig" % sid), "ok")
        self.assertEqual(self.reply("ses=%s&CMD=chgKnw&a;new+pw" % sid), "'ok'")
        self.logout(sid)
        self.assertEqual(self.reply("ses=&CMD=lgin&usr=admin&knw=a"), "err\t'authInvalPass'")
        sid = self.login("admin", "new pw")
        self.assertEqual(self.reply("ses=%s&CMD=chgKnw&new+pw;a" % sid), "'ok'")
        self.assertIn("PWD_ADMIN:1", self.read("KVO", "cfg", "pwdchange.txt"))
        self.assertIn("\nadmin2:b:0\n", self.read("KVO", "cfg", "usr.cfg"))
        self.logout(sid)

    def test_small_services(self):
        sid = self.login("user", "u")
        status, ctype, text = self.post("ses=%s&CMD=reaSwVer" % sid)
        self.assertEqual(ctype, "text/xml")
        self.assertIn('<Version prog="LinewardStub" v="v9.8.7" />', text)
        self.assertIn('<Version prog="WebGUI" v="eb 1.0.0" />', text)  # "web 1.0.0" has no ':'
        self.assertIn("/dev/null\tCOM4\t", self.reply("ses=%s&CMD=reaComPort" % sid))
        self.assertEqual(self.reply("ses=%s&CMD=reaRvlVar" % sid),
                         "Grundmodul RVL Version: 5.1g\n\t build date: 7 (s)\r\n\t")
        self.logout(sid)

    def test_get_echoes_the_query_escaped(self):
        # lighttpd hands the query on percent-encoded; quote and ampersand are left.
        status, headers, data = self.web.request("GET", "/cgi-bin/Frontgate?a='x'&b=<y>")
        self.assertEqual(status, 200)
        self.assertEqual(data.decode(),
                         "Query String length=15<BR>GET Data: <BR>a=&#39;x&#39;&amp;b=%3Cy%3E<BR>")

    def test_multipart_bodies_are_kept_raw_and_need_an_administrator(self):
        sid = self.login("user", "u")
        body = ("------b\r\nContent-Disposition: form-data; name=\"ses\"\r\n\r\nses=%s\r\n"
                "------b\r\nContent-Disposition: form-data; name=\"IMPORT_UCF\"; filename=\"a.ucf\"\r\n"
                "Content-Type: text/xml\r\n\r\n%%41+b\r\n------b--\r\n" % sid)
        ctype = "multipart/form-data; boundary=----b"
        status, _, text = self.post(body, content_type=ctype)
        self.assertEqual(text, "err\t'AccessRight'")
        # The raw body carries the session id: it is gone once its request is answered.
        self.assertFalse(os.path.exists(self.tree.path("KVO", "tmp", "fileTrans.hlp")))
        self.logout(sid)
        status, _, text = self.post(body, content_type=ctype)
        self.assertEqual(text, "err\tauthLogFirst")
        # An administrator's upload arrives raw: neither %41 nor '+' decoded.
        admin = self.login()
        status, _, text = self.post(body.replace(sid, admin).replace("IMPORT_UCF", "SERVER_CID"),
                                    content_type=ctype)
        self.assertEqual(text, "ok\t'fileImportOk'")
        kept = self.tree.path("KVO", "tmp", "fileupload.tmp")
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"%41+b")
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)
        self.assertFalse(os.path.exists(self.tree.path("KVO", "tmp", "fileTrans.hlp")))
        self.logout(admin)


class EndOfTheRequestLoop(GatewayTest):
    def test_terminate_ends_the_loop_lineward_and_the_published_session(self):
        sid = self.login()
        self.assertEqual(len(self.lineward_pids()), 1)
        frontgate = pids_of(self.tree.program("Frontgate"))
        self.assertEqual(len(frontgate), 1)
        os.kill(frontgate[0], 15)
        deadline = time.monotonic() + 10
        while os.path.exists("/proc/%d" % frontgate[0]) and time.monotonic() < deadline:
            time.sleep(0.05)
        log = self.read("KVO", "tmp", "FCGI.log")
        self.assertIn("Signal terminate\n\rSession SIGTERM\n\r", log)
        self.assertEqual(self.read("KVO", "tmp", "cgiSessionTable"), "")
        self.assertEqual(self.lineward_pids(), [])
        # lighttpd starts a new Frontgate, which knows no session; until it
        # runs, lighttpd answers with its own error pages.
        deadline = time.monotonic() + 10
        while self.post("ses=&CMD=getVersion")[0] != 200 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.reply("ses=%s&CMD=sessTrig" % sid), "err\t'sessWrong'")


class AUserWhoLeftWithoutLoggingOut(GatewayTest):
    clock_ahead = True

    def test_an_administrator_logs_in_once_the_users_session_expired(self):
        self.login("user", "u")
        # The user closed the browser: nothing presents the session again.
        self.set_clock_ahead(1800)
        admin = self.login("admin", "a")
        self.assertEqual(self.read("KVO", "tmp", "cgiSessionTable"), admin + ":7:11\n")
        self.logout(admin)


if __name__ == "__main__":
    main()
