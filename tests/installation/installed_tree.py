"""An installation made by installation/install.sh, with a real lighttpd in
front of it and small clients for Frontgate and Datagate.

    tree = install_tree(tmpdir)                     # passwords in tree.passwords
    with WebServer(tree) as web:
        gate = Frontgate(web); sid = gate.login("admin")
        data = Datagate(web, sid); data.call("commit")
"""
import json
import os
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import InstallTree, WebServer, build_bin  # noqa: E402,F401

INSTALL = os.path.join(ROOT, "installation", "install.sh")
PASSWORDS = {"admin": "Adm1n-Road-Test", "user": "Us3r-Road-Test"}


def install_tree(base, bin_dir=None):
    """Runs install.sh into `base` and returns the InstallTree over it."""
    bin_dir = bin_dir or build_bin()
    r = subprocess.run(["bash", INSTALL, os.path.dirname(bin_dir), base, "--passwords-stdin"],
                       input="%s\n%s\n" % (PASSWORDS["admin"], PASSWORDS["user"]),
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("install.sh failed: " + r.stderr)
    tree = InstallTree(bin_dir=bin_dir, base=base)
    tree.passwords = dict(PASSWORDS)
    return tree


def write_session(tree, sid, flags=7, permissions=11):
    """A session table line as Frontgate writes it at a login."""
    with open(os.path.join(tree.tmp, "cgiSessionTable"), "w") as f:
        f.write("%s:%d:%d\n" % (sid, flags, permissions))


class Frontgate:
    def __init__(self, web):
        self.web = web
        self.sid = ""

    def command(self, cmd, *tokens, params=None, timeout=120):
        body = "&".join(["ses=" + self.sid, "CMD=" + cmd, *tokens])
        if params:
            body += "?" + "&".join('%s="%s"' % kv for kv in params.items())
        status, _, reply = self.web.post("/cgi-bin/Frontgate",
                                         urllib.parse.quote(body, safe="=&?\""), timeout=timeout)
        if status != 200:
            raise RuntimeError("Frontgate answered HTTP %d: %r" % (status, reply))
        return reply.decode("latin-1")

    def login(self, user, password):
        reply = self.command("lgin", "usr=" + user, "knw=" + password)
        fields = reply.split("\t")
        if fields[0] != "ok":
            raise RuntimeError("login refused: %r" % reply)
        self.sid = fields[1]
        return self.sid


class Datagate:
    def __init__(self, web, sid):
        self.web = web
        self.sid = sid

    def call(self, action, **keys):
        status, _, body = self.web.post("/cgi-bin/Datagate",
                                        json.dumps({"sid": self.sid, "action": action, **keys}),
                                        content_type="application/json")
        reply = json.loads(body)
        if status != 200 or "error" in (reply if isinstance(reply, dict) else {}):
            raise RuntimeError("%s: HTTP %d %r" % (action, status, reply))
        return reply
