"""installation/install.sh lays out a working installation tree: programs
copied in, the default-value database built, users with yescrypt hashes,
the secret files private, the web server configuration filled in."""
import ctypes
import os
import pty
import select
import sqlite3
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import build_bin  # noqa: E402

INSTALL = os.path.join(ROOT, "installation", "install.sh")
BUILD = os.path.dirname(build_bin())

_libcrypt = ctypes.CDLL("libcrypt.so.1")
_libcrypt.crypt.restype = ctypes.c_char_p
_libcrypt.crypt.argtypes = (ctypes.c_char_p, ctypes.c_char_p)


def verifies(password, stored_hash):
    return _libcrypt.crypt(password.encode(), stored_hash.encode()) == stored_hash.encode()


def install(base, stdin_text=None, *options):
    return subprocess.run(["bash", INSTALL, BUILD, base, *options],
                          input=stdin_text if stdin_text is not None else "",
                          capture_output=True, text=True, timeout=120)


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class Install(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.base = os.path.join(self.tmp.name, "B")

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.base, *parts)

    def users(self):
        with open(self.path("KVO", "cfg", "usr.cfg")) as f:
            return {line.split(":")[0]: line.rstrip("\n").split(":")
                    for line in f if not line.startswith("#")}

    def test_tree_from_given_passwords(self):
        r = install(self.base, "Adm1nPassword\nUs3rPassword\n", "--passwords-stdin", "--port", "18080")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("Adm1nPassword", r.stdout + r.stderr)

        users = self.users()
        self.assertEqual(sorted(users), ["admin", "user"])
        name, hashed, flag = users["admin"]
        self.assertTrue(hashed.startswith("$y$") and verifies("Adm1nPassword", hashed))
        self.assertEqual(flag, "0")
        self.assertTrue(verifies("Us3rPassword", users["user"][1]))
        self.assertEqual(users["user"][2], "1")
        self.assertNotEqual(users["admin"][1].split("$")[3], users["user"][1].split("$")[3], "salted")

        self.assertEqual(mode(self.path("KVO", "cfg", "usr.cfg")), 0o600)
        self.assertEqual(mode(self.path("KVO", "cfg", "archive.pwd")), 0o600)
        self.assertEqual(mode(self.path("KVO", "tmp", "impExcel")), 0o750)
        with open(self.path("KVO", "cfg", "archive.pwd")) as f:
            self.assertTrue(f.readline().strip())
        # the device template of the exports, as the repository ships it
        template = self.path("KVO", "cfg", "device_config_template.xml")
        self.assertEqual(mode(template), 0o644)
        with open(template, "rb") as f, open(os.path.join(ROOT, "installation", "cfg",
                                                          "device_config_template.xml"), "rb") as g:
            self.assertEqual(f.read(), g.read())
        with open(self.path("KVO", "cfg", "pwdchange.txt")) as f:
            text = f.read()
        for key in ("PWD_ADMIN", "PWD_USER", "PWD_FTP"):
            self.assertIn(key, text)
        with open(self.path("web_version.txt")) as f:
            self.assertTrue(f.readline().strip())

        self.assertEqual(os.readlink(self.path("KVO", "7z")), subprocess.run(
            ["sh", "-c", "command -v 7z"], capture_output=True, text=True).stdout.strip())
        for d in ("tmp", "dev", os.path.join("tmp", "impExcel")):
            self.assertTrue(os.path.isdir(self.path("KVO", d)))
        # Sheetmorph's device templates, byte for byte the installation's files.
        for name in ("device.xml", "device1.xml", "device2.xml", "device3.xml"):
            with open(self.path("KVO", "cfg", name), "rb") as f, \
                    open(os.path.join(ROOT, "installation", "cfg", name), "rb") as g:
                self.assertEqual(f.read(), g.read(), name)
        self.assertFalse(os.path.exists(self.path("KVO", "cfg", "ZelConfig.db")),
                         "Datagate creates the configuration database at its first start")
        for name, where in (("Lineward", "KVO"), ("Ingestra", "KVO"), ("Emittra", "KVO"),
                            ("Sheetmorph", "KVO"), ("Frontgate", "cgi-bin"), ("Datagate", "cgi-bin")):
            if os.path.exists(os.path.join(build_bin(), name)):
                p = self.path(where, name)
                self.assertFalse(os.path.islink(p), name)
                self.assertTrue(os.access(p, os.X_OK), name)

        con = sqlite3.connect(self.path("KVO", "cfg", "ZelConfigDefaultValues.db"))
        try:
            self.assertGreater(con.execute("select count(*) from nodes").fetchone()[0], 30)
            self.assertEqual(con.execute(
                "select value from dataItems d join nodes n using (nodeId) "
                "where nodePath = '/communication/serial' and listIndex = 1 and key = 'id'").fetchone(), ("5",))
        finally:
            con.close()

        with open(self.path("lighttpd", "lighttpd.conf")) as f:
            conf = f.read()
        self.assertNotIn("@", conf)
        self.assertIn('"%s/cgi-bin/Datagate"' % self.base, conf)
        self.assertIn("server.port             = 18080", conf)
        self.assertIn('server.bind             = "127.0.0.1"', conf)
        check = subprocess.run(["lighttpd", "-t", "-f", self.path("lighttpd", "lighttpd.conf")],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_generated_passwords_are_printed_once_and_kept_on_reinstall(self):
        r = install(self.base)
        self.assertEqual(r.returncode, 0, r.stderr)
        shown = dict(line.split("generated password for ")[1].split(":")[0:2]
                     for line in r.stdout.splitlines() if "generated password for " in line)
        shown = {k: v.split()[0] for k, v in shown.items()}
        self.assertEqual(sorted(shown), ["admin", "user"])
        users = self.users()
        for who, password in shown.items():
            self.assertRegex(password, r"^[A-Za-z0-9]{16}$")
            self.assertTrue(verifies(password, users[who][1]), who)

        with open(self.path("KVO", "cfg", "archive.pwd")) as f:
            archive = f.read()
        again = install(self.base, "Other1Password\nOther2Password\n", "--passwords-stdin")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertNotIn("generated password", again.stdout)
        self.assertEqual(self.users(), users, "an existing user file is kept")
        with open(self.path("KVO", "cfg", "archive.pwd")) as f:
            self.assertEqual(f.read(), archive)

    def test_passwords_asked_on_a_terminal(self):
        pid, fd = pty.fork()
        if pid == 0:
            os.execvp("bash", ["bash", INSTALL, BUILD, self.base])
        output = b""
        answers = [b"Adm1nTerminal\n", b"\n"]  # the user's password is generated
        try:
            while True:
                if not select.select([fd], [], [], 60)[0]:
                    self.fail("install.sh hangs: %r" % output)
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
                if answers and output.count(b"(empty: generate one): ") > 2 - len(answers):
                    os.write(fd, answers.pop(0))
        finally:
            _, status = os.waitpid(pid, 0)
            os.close(fd)
        text = output.decode(errors="replace")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, text)
        self.assertNotIn("Adm1nTerminal", text, "a typed password is not echoed")
        users = self.users()
        self.assertTrue(verifies("Adm1nTerminal", users["admin"][1]))
        self.assertNotIn("generated password for admin", text)
        generated = text.split("generated password for user: ")[1].split()[0]
        self.assertTrue(verifies(generated, users["user"][1]))

    def test_archive_password_from_a_setting_file(self):
        setting = os.path.join(self.tmp.name, "archive.setting")
        with open(setting, "w") as f:
            f.write("shared-secret-value\nignored\n")
        r = install(self.base, None, "--archive-password-file", setting)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("KVO", "cfg", "archive.pwd")) as f:
            self.assertEqual(f.read(), "shared-secret-value\n")
        self.assertNotIn("shared-secret-value", r.stdout + r.stderr)

    def test_refusals_leave_no_user_file(self):
        cases = [
            ("short password", "short\nUs3rPassword\n", ["--passwords-stdin"]),
            ("colon in password", "Adm1n:Password\nUs3rPassword\n", ["--passwords-stdin"]),
            ("ampersand in password", "Adm1nPass&word\nUs3rPassword\n", ["--passwords-stdin"]),
            ("second password missing", "Adm1nPassword\n", ["--passwords-stdin"]),
            ("bad port", "", ["--port", "80x"]),
            ("unknown option", "", ["--frobnicate"]),
            ("missing archive password file", "", ["--archive-password-file", "/nonexistent/archive"]),
        ]
        for label, text, options in cases:
            with self.subTest(label):
                base = os.path.join(self.tmp.name, label.replace(" ", "_"))
                r = install(base, text, *options)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("install: ", r.stderr)
                self.assertFalse(os.path.exists(os.path.join(base, "KVO", "cfg", "usr.cfg")))


if __name__ == "__main__":
    unittest.main()
