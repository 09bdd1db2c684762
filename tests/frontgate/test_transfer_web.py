"""Uploads, checks, imports, exports and downloads through lighttpd, with
real multipart uploads from curl. Ingestra and Emittra are test doubles
(tool_double.py) that record their command lines and end with a chosen
status."""
import os
import shutil
import subprocess
import tempfile

from gateway_fixture import GatewayTest, main

HERE = os.path.dirname(os.path.abspath(__file__))
DOUBLE = os.path.join(HERE, "tool_double.py")
DB_ARGS = ["-c", "KVO/cfg/ZelConfig.db", "-d", "KVO/cfg/ZelConfigDefaultValues.db"]
SUMMARY = b'{"version": "v4","system": 1,"devices": [{"nr": 0, "deviceType": 33058, "extendedDeviceType": 0}]}'
BLOCK = 16384


def binary(size):
    """Every byte value, with '%', '+', CR, LF, NUL and 0xFF throughout,
    also in the last block."""
    unit = bytes(range(256)) + b"%2B+\r\n\n\r\0\xff--\r\n"
    return (unit * (size // len(unit) + 1))[:size]


class TransfersThroughTheWebServer(GatewayTest):
    @classmethod
    def prepare(cls):
        for tool in ("Ingestra", "Emittra"):
            shutil.copy2(DOUBLE, cls.tree.program(tool))
        cls.files = tempfile.mkdtemp(prefix="uploads_")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.files, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        self.reply("ses=&CMD=getVersion")  # Frontgate has started and written its table
        line = self.read("KVO", "tmp", "cgiSessionTable")
        if line:
            self.reply("ses=%s&CMD=lgout" % line.split(":")[0])
        for tool in ("Ingestra", "Emittra"):
            for suffix in (".args", ".exit", ".summary", ".project", ".seen"):
                self.remove("KVO", "tmp", tool + suffix)

    # -- helpers --------------------------------------------------------

    def remove(self, *parts):
        try:
            os.remove(self.tree.path(*parts))
        except FileNotFoundError:
            pass

    def put(self, parts, data):
        with open(self.tree.path(*parts), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def get(self, *parts):
        with open(self.tree.path(*parts), "rb") as f:
            return f.read()

    def exists(self, *parts):
        return os.path.exists(self.tree.path(*parts))

    def tool_runs(self, tool):
        """Each run's arguments (program first) and working directory."""
        if not self.exists("KVO", "tmp", tool + ".args"):
            return []
        text = self.get("KVO", "tmp", tool + ".args").decode()
        return [run[:-1].split("\n") for run in text.split("end\n")[:-1]]

    def curl_upload(self, sid, field, content, filename, *more):
        """A browser-like multipart upload: the session token first, then the
        file, then the further files of `more` (field, content, filename)."""
        forms = ["-F", "session=ses=%s" % sid]
        for n, (f_field, f_content, f_name) in enumerate(((field, content, filename),) + more):
            path = os.path.join(self.files, "upload%d" % n)
            with open(path, "wb") as f:
                f.write(f_content)
            forms += ["-F", "%s=@%s;filename=%s" % (f_field, path, f_name)]
        headers = os.path.join(self.files, "headers")
        body = os.path.join(self.files, "body")
        status = subprocess.run(
            ["curl", "-s", "-S", "-o", body, "-D", headers, "-w", "%{http_code}", *forms,
             "http://127.0.0.1:%d/cgi-bin/Frontgate" % self.web.port],
            check=True, capture_output=True, text=True).stdout
        with open(headers, "rb") as f:
            head = f.read().decode("latin-1")
        with open(body, "rb") as f:
            return int(status), head, f.read()

    def upload(self, sid, field="IMPORT_PCF", content=b"packed project", filename="project.pcf"):
        status, _, body = self.curl_upload(sid, field, content, filename)
        self.assertEqual(status, 200, body)
        return body.decode("latin-1")

    def checked_upload(self, sid):
        self.put(("KVO", "tmp", "Ingestra.summary"), SUMMARY)
        self.assertEqual(self.upload(sid).encode(), SUMMARY)
        self.remove("KVO", "tmp", "Ingestra.args")

    def download(self, sid, name):
        status, headers, data = self.web.post("/cgi-bin/Frontgate", "ses=%s&CMD=getFile&f=%s" % (sid, name))
        return status, headers, data

    # -- uploads --------------------------------------------------------

    def test_uploaded_bytes_arrive_unchanged(self):
        sid = self.login()
        for size in (1, 100, BLOCK - 1, BLOCK, BLOCK + 1, 3 * BLOCK + 5, 200000):
            content = binary(size)
            self.assertEqual(self.upload(sid, "SERVER_CID", content, "ZEL61850.cid"), "ok\t'fileImportOk'")
            self.assertEqual(self.get("KVO", "tmp", "fileupload.tmp"), content, size)
            # The raw body carried the session id: it is gone with the request.
            self.assertFalse(self.exists("KVO", "tmp", "fileTrans.hlp"))
        self.assertEqual(self.tool_runs("Ingestra"), [])

    def test_only_the_first_file_of_an_upload_is_stored(self):
        sid = self.login()
        for first, second in ((b"first file", 200000), (binary(3 * BLOCK + 5), 3 * BLOCK), (b"x", 10)):
            status, _, reply = self.curl_upload(sid, "SERVER_CID", first, "ZEL61850.cid",
                                                ("IMPORT_PCF", binary(second), "other.pcf"))
            self.assertEqual((status, reply), (200, b"ok\t'fileImportOk'"))
            self.assertEqual(self.get("KVO", "tmp", "fileupload.tmp"), first, (len(first), second))
        # The check runs on the first file, under its own name and kind.
        self.put(("KVO", "tmp", "Ingestra.summary"), SUMMARY)
        status, _, reply = self.curl_upload(sid, "IMPORT_UCF", b"<device/>", "dev.ucf",
                                            ("IMPORT_PCF", binary(100000), "big.pcf"))
        self.assertEqual(reply, SUMMARY)
        self.assertEqual(self.get("KVO", "tmp", "fileupload.tmp"), b"<device/>")
        self.assertEqual(self.tool_runs("Ingestra")[0][7], "ucf")

    def test_check_command_line_and_summary(self):
        sid = self.login()
        self.put(("KVO", "tmp", "import.json"), "stale")
        self.put(("KVO", "tmp", "Ingestra.summary"), SUMMARY)
        status, headers, body = self.curl_upload(sid, "IMPORT_PCF", binary(5000), "KVOSystem.pcf")
        self.assertEqual(status, 200)
        self.assertIn("Content-Type: application/json", headers)
        self.assertEqual(body, SUMMARY)
        self.assertEqual(self.tool_runs("Ingestra"), [
            [self.tree.program("Ingestra")] + DB_ARGS +
            ["-q", self.tree.path("KVO", "tmp", "fileupload.tmp"), "pcf", "KVO/tmp/import.json",
             "cwd=" + self.tree.base]])
        self.assertIn(b"Ingestra double ran\n", self.get("KVO", "tmp", "ZELConfigUpload.log"))
        # While the upload is handled its raw body (with the session id) is
        # the service user's alone, and the tool reads nothing of Frontgate's.
        self.assertEqual(self.get("KVO", "tmp", "Ingestra.seen"), b"stdin=/dev/null\nfileTrans.hlp=0o600\n")
        # The kind is the extension's first three letters.
        self.assertEqual(self.upload(sid, "IMPORT_UCF", b"<x/>", "dev.ucf2").encode(), SUMMARY)
        self.assertEqual(self.tool_runs("Ingestra")[1][7], "ucf")

    def test_check_exit_statuses(self):
        sid = self.login()
        os.makedirs(self.tree.path("tmp"), exist_ok=True)
        self.put(("tmp", "device_xml_err"), "line 1\nline 2\n")
        cases = [("1", "'fileNoXml'"), ("2", "'fileEmpty'"), ("3", "'fileHeadWrong'"),
                 ("4", "'fileWrongType'"), ("5", "'fileWrongPara'"), ("6", "'fileStartErr'"),
                 ("9", "'fileParaErr'line 1\nline 2\n"), ("10", "'fileParaErr'line 1\nline 2\n"),
                 ("20", "'fileUnexpErr'20'"), ("22", "'fileUnexpErr'22'"),
                 ("-1", "'fileUnexpErr'-1'"), ("signal", "'fileUnexpErr'-1'"),
                 # ends with 0 but writes no summary
                 ("0", "'fileUnexpErr'0'")]
        for code, reply in cases:
            self.put(("KVO", "tmp", "Ingestra.exit"), code)
            self.assertEqual(self.upload(sid), reply, code)
            self.assertFalse(self.exists("KVO", "tmp", "import.json"), code)
            # A failed check leaves nothing to import.
            self.assertEqual(self.reply("ses=%s&CMD=impConf&sys" % sid), "'importFileError'")
        self.assertEqual(len(self.tool_runs("Ingestra")), len(cases))

    def test_uploads_that_start_no_check(self):
        sid = self.login()
        cases = [("IMPORT_PCF", b"x", "project.PCF", "'fileWrongType'"),
                 ("IMPORT_UCF", b"x", "noextension", "'fileWrongType'"),
                 ("IMPORT_PCF", b"x", "a.zip", "'fileWrongType'"),
                 ("IMPORT_PCF", b"", "project.pcf", "'fileEmpty'"),
                 ("OTHER", b"x", "project.pcf", "'fileUnexpErr'1792'"),
                 ("SERVER_CID2", b"x", "a.cid", "ok\t'fileImportOk'")]
        for field, content, filename, reply in cases:
            self.assertEqual(self.upload(sid, field, content, filename), reply, (field, filename))
        self.assertEqual(self.tool_runs("Ingestra"), [])

    def test_uploads_need_an_administrator(self):
        sid = self.login()
        self.upload(sid, "SERVER_CID", b"kept", "a.cid")
        self.logout(sid)
        user = self.login("user", "u")
        self.assertEqual(self.upload(user, "SERVER_CID", b"new", "a.cid"), "err\t'AccessRight'")
        self.assertEqual(self.get("KVO", "tmp", "fileupload.tmp"), b"kept")
        self.assertFalse(self.exists("KVO", "tmp", "fileTrans.hlp"))

    def test_a_request_above_the_size_bound_is_refused(self):
        sid = self.login()
        self.upload(sid, "SERVER_CID", b"kept", "a.cid")
        big = os.path.join(self.files, "big")
        with open(big, "wb") as f:
            f.truncate(65 * 1024 * 1024)
        status = subprocess.run(
            ["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-F", "session=ses=%s" % sid,
             "-F", "SERVER_CID=@%s;filename=a.cid" % big,
             "http://127.0.0.1:%d/cgi-bin/Frontgate" % self.web.port],
            capture_output=True, text=True).stdout
        os.remove(big)
        self.assertEqual(status, "413")
        self.assertEqual(self.get("KVO", "tmp", "fileupload.tmp"), b"kept")

    # -- project import -------------------------------------------------

    def test_import_after_a_check(self):
        sid = self.login()
        self.upload(sid, "SERVER_CID", b"x", "a.cid")  # an upload resets the import-ready state
        self.assertEqual(self.reply("ses=%s&CMD=impConf&sys" % sid), "'importFileError'")
        self.checked_upload(sid)
        for bad in ("sys dev=0>0o", "SYS", "sys;-p", "dev=0%3E0o%22"):
            self.assertEqual(self.reply("ses=%s&CMD=impConf&%s" % (sid, bad)), "'importConfigInvalid'", bad)
        self.assertEqual(self.tool_runs("Ingestra"), [])

        self.assertEqual(self.reply("ses=%s&CMD=impConf&sys;cid;dev=0%%3E0o;dev=1>2k" % sid), "'fileImportOk'")
        self.assertEqual(self.tool_runs("Ingestra"), [
            [self.tree.program("Ingestra")] + DB_ARGS +
            ["-r", "sys;cid;dev=0>0o;dev=1>2k", "-p", "11", "cwd=" + self.tree.base]])
        # The state stays: the next import needs no new check.
        for code, reply in (("2", "'importConfigInvalid'"), ("3", "'configDatabaseError'"),
                            ("4", "'importSystemConfigError'"), ("5", "'importDeviceConfigError'"),
                            ("7", "'fileUnexpErr'7'"), ("-1", "'fileUnexpErr'-1'"), ("0", "'fileImportOk'")):
            self.put(("KVO", "tmp", "Ingestra.exit"), code)
            self.assertEqual(self.reply("ses=%s&CMD=impConf&dev=0>0o" % sid), reply, code)
        # No import string at all is an empty one.
        self.assertEqual(self.reply("ses=%s&CMD=impConf" % sid), "'fileImportOk'")
        self.assertEqual(self.tool_runs("Ingestra")[-1][5:7], ["-r", ""])

    # -- export and downloads -------------------------------------------

    def test_export_and_download(self):
        sid = self.login()
        project = binary(70000)
        self.put(("KVO", "tmp", "Emittra.project"), project)
        self.assertEqual(self.reply("ses=%s&CMD=expZipPro" % sid), "ok\t")
        self.assertEqual(self.tool_runs("Emittra"), [
            [self.tree.program("Emittra")] + DB_ARGS +
            ["-t", "KVO/cfg/device_config_template.xml", "-p", "KVO/tmp/KVOSystem.pcf",
             "cwd=" + self.tree.base]])
        self.assertIn(b"Emittra double ran\n", self.get("KVO", "tmp", "ZELConfigExport.log"))
        self.assertEqual(self.get("KVO", "tmp", "Emittra.seen"), b"stdin=/dev/null\nfileTrans.hlp=absent\n")
        status, headers, data = self.download(sid, "exp")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "application/x-zip-compressed")
        self.assertNotIn("Content-Encoding", headers)
        self.assertEqual(data, project)

        # A failed export leaves no old project to download.
        self.remove("KVO", "tmp", "Emittra.project")
        self.put(("KVO", "tmp", "Emittra.exit"), "-1")
        self.assertEqual(self.reply("ses=%s&CMD=expZipPro" % sid), "err\t fileTransErr")
        self.assertEqual(self.download(sid, "exp")[0], 404)
        # Ending with 0 without writing the project is a failure too.
        self.put(("KVO", "tmp", "Emittra.exit"), "0")
        self.assertEqual(self.reply("ses=%s&CMD=expZipPro" % sid), "err\t fileTransErr")

    def test_download_names_and_rights(self):
        self.put(("KVO", "cfg", "genericParamConfig.json"), '{"a": 1}')
        self.put(("KVO", "tmp", "KVOSystem.pcf"), b"PK\x03\x04")
        user = self.login("user", "u")
        status, headers, data = self.download(user, "genericParamConfig")
        self.assertEqual((status, headers["Content-Type"], data),
                         (200, "application/json; charset=UTF-8", b'{"a": 1}'))
        status, headers, data = self.download(user, "exp")
        self.assertEqual((status, headers["Content-Type"], data),
                         (403, "text/plain; charset=UTF-8", b"err\t'AccessRight'"))
        for name in ("other", "expx", "../cfg/usr.cfg", ""):
            status, headers, data = self.download(user, name)
            self.assertEqual((status, data), (404, b"err\t'FileNotFound'"), name)
        status, _, data = self.web.post("/cgi-bin/Frontgate", "ses=%s&CMD=getFile&name=exp" % user)
        self.assertEqual((status, data), (404, b"err\t'FileNotFound'"))
        self.logout(user)
        admin = self.login()
        self.assertEqual(self.download(admin, "exp")[2], b"PK\x03\x04")
        self.assertEqual(self.reply("ses=%s&CMD=expZipPro" % user), "err\t'sessWrong'")

    # -- device files ---------------------------------------------------

    def test_rename_device_file_from_the_last_upload(self):
        sid = self.login()
        self.put(("KVO", "cfg", "device2.xml"), "<old/>")
        self.upload(sid, "SERVER_CID", b"<new/>", "device2.xml")
        self.assertEqual(self.reply('ses=%s&CMD=RenaDevCfg?p1="2"' % sid), "ok\t")
        self.assertEqual(self.get("KVO", "cfg", "device2.xml"), b"<new/>")
        self.assertEqual(self.get("KVO", "cfg", "device2.bak"), b"<old/>")
        # Nothing left to move: refused, and the device file stays.
        self.assertEqual(self.reply('ses=%s&CMD=RenaDevCfg?p1="2"' % sid), "err\t cgiErrWri")
        self.assertEqual(self.get("KVO", "cfg", "device2.xml"), b"<new/>")
        self.logout(sid)
        user = self.login("user", "u")
        self.assertEqual(self.reply('ses=%s&CMD=RenaDevCfg?p1="2"' % user), "err\t'AccessRight'")


if __name__ == "__main__":
    main()
