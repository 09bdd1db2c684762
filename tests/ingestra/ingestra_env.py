"""A working directory for the real Ingestra: KVO/cfg with both database files
made from configdb/schema.sql and the installation's node tree, KVO/tmp, and
KVO/7z linked to the installed archiver.

    env = IngestraEnv()
    result = env.run("-p", "2", "-i", "0", "0", env.write("a.xml", text))
    env.rows("SELECT ...")            # on the configuration database
    env.cleanup()
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import build_bin  # noqa: E402
from fcgi_client import Responder, fcgi_request, split_reply  # noqa: E402

SCHEMA = os.path.join(ROOT, "configdb", "schema.sql")
DEFAULT_VALUES = os.path.join(ROOT, "installation", "default_values.sql")


def make_database(path, with_tree=True):
    db = sqlite3.connect(path)
    with open(SCHEMA) as schema:
        script = schema.read()
    if with_tree:
        with open(DEFAULT_VALUES) as values:
            script += values.read()
    db.executescript(script)
    db.commit()
    db.close()


class IngestraEnv:
    def __init__(self, config_rows=True):
        self.base = os.path.realpath(tempfile.mkdtemp(prefix="ingestra_"))
        self.cfg = os.path.join(self.base, "KVO", "cfg")
        self.tmp = os.path.join(self.base, "KVO", "tmp")
        os.makedirs(self.cfg)
        os.makedirs(self.tmp)
        seven = shutil.which("7z")
        if seven:
            os.symlink(seven, os.path.join(self.base, "KVO", "7z"))
        self.config = os.path.join(self.cfg, "ZelConfig.db")
        self.defaults = os.path.join(self.cfg, "ZelConfigDefaultValues.db")
        make_database(self.defaults)
        make_database(self.config)
        if not config_rows:
            self.sql("DELETE FROM dataItems")
        password = os.path.join(self.cfg, "archive.pwd")
        with open(os.open(password, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(ARCHIVE_PASSWORD + "\n")
        self.program = os.path.realpath(os.path.join(build_bin(), "Ingestra"))

    def path(self, *parts):
        return os.path.join(self.base, *parts)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def run(self, *args, program=None, cwd=None):
        """Runs Ingestra in the base directory; a CompletedProcess with text
        output and returncode as the exit status (-1 reads 255)."""
        return subprocess.run([program or self.program, *args], cwd=cwd or self.base,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def sql(self, script, path=None):
        db = sqlite3.connect(path or self.config)
        db.executescript(script)
        db.commit()
        db.close()

    def rows(self, query, params=(), path=None):
        db = sqlite3.connect(path or self.config)
        try:
            return db.execute(query, params).fetchall()
        finally:
            db.close()

    def value(self, node_path, index, key, lock=0, path=None):
        """The value of one row in state `lock`, or None."""
        found = self.rows("SELECT d.value FROM dataItems d JOIN nodes n USING (nodeId) "
                          "WHERE n.nodePath = ? AND d.listIndex = ? AND d.key = ? AND "
                          "d.transactionLock = ?", (node_path, index, key, lock), path)
        return found[0][0] if found else None

    def datagate(self, action, **keys):
        """One request of an administrator to a real Datagate on this tree
        (started for it, as lighttpd would after a failure ended the last
        one); the reply's JSON."""
        with open(os.path.join(self.tmp, "cgiSessionTable"), "w") as f:
            f.write("%s:7:11\n" % DATAGATE_SID)
        body = json.dumps(dict(keys, sid=DATAGATE_SID, action=action))
        datagate = os.path.join(os.path.dirname(self.program), "Datagate")
        with Responder([datagate], cwd="/", env={"PWD": self.base}) as responder:
            reply = fcgi_request(responder.socket_path, {
                "SCRIPT_NAME": "/cgi-bin/Datagate", "REQUEST_METHOD": "POST",
                "CONTENT_LENGTH": str(len(body))}, body.encode(), timeout=120)
        return json.loads(split_reply(reply.stdout)[1])

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


def node_format(nodes):
    """A node-format document; nodes: [(name, path, {listIndex: {key: value}})]."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<Config type="ZEL_2020">',
             "   <SchemaVersion>v2.00.00</SchemaVersion>"]
    for name, path, structs in nodes:
        lines.append('      <node name= "%s" path="%s">' % (name, path))
        for index, pairs in sorted(structs.items()):
            lines.append('         <struct listIndex= "%d">' % index)
            for key, value in pairs.items():
                lines.append("            <key-value-pair><key>%s</key><value>%s</value>"
                             "</key-value-pair>" % (key, value))
            lines.append("         </struct>")
        lines.append("      </node>")
    lines.append("</Config>")
    return "\r\n".join(lines) + "\r\n"


ARCHIVE_PASSWORD = "test archive password"
DATAGATE_SID = "A" * 32


def sha256(data):
    import hashlib
    return hashlib.sha256(data.encode() if isinstance(data, str) else data).hexdigest()


def pack(archive, files, password=None, kind="zip"):
    """Packs {name: text, or a number for a sparse file of that size} with the
    real 7z (the password on its standard input, never on the command line);
    returns the archive path."""
    if os.path.exists(archive):
        os.unlink(archive)  # 7z a would add to it
    work = tempfile.mkdtemp(prefix="pack_")
    try:
        for name, data in files.items():
            with open(os.path.join(work, name), "wb") as f:
                if isinstance(data, int):
                    f.truncate(data)
                else:
                    f.write(data.encode() if isinstance(data, str) else data)
        args = ["7z", "a", "-t" + kind] + (["-p"] if password else []) + [archive]
        args += sorted(files)
        subprocess.run(args, cwd=work, input=(password + "\n") if password else "",
                       capture_output=True, text=True, check=True, timeout=120)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return archive


def meta(files, names=None):
    """The checksum list of a project: a head line, then "hash  ./name"."""
    lines = ["# ZELConfigExport"]
    for name in sorted(names if names is not None else files):
        lines.append("%s  ./%s" % (sha256(files[name]) if name in files else "0" * 64, name))
    return "\n".join(lines) + "\n"


def device_config(device, device_type, extended=0, name="imported"):
    """A node-format device file of one device's deviceConfigurations entry."""
    return node_format([("deviceConfigurations", "/devices/deviceConfigurations", {
        device: {"deviceType": str(device_type), "extendedDeviceType": str(extended),
            "deviceName": name}})])


def first_generation(device_type=None, extended=None):
    inner = ""
    if device_type is not None:
        inner += "<deviceTyp>%s</deviceTyp>" % device_type
    if extended is not None:
        inner += "<extendedDeviceType>%s</extendedDeviceType>" % extended
    return ("<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>%s"
            "</AnnunciatorConfig></Config>" % inner)
