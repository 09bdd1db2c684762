"""Shared set-up of the Datagate tests: an installation tree with real
database files made from configdb/schema.sql and a small node tree, and the
session table the web gateway would write."""
import os
import sqlite3
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from installtree import InstallTree, build_bin  # noqa: E402
from fcgi_client import Responder, fcgi_request, split_reply  # noqa: E402

SCHEMA = os.path.join(ROOT, "configdb", "schema.sql")

# Rights 13: user group bit 0 reads, bit 1 reads and writes (user 1 reads,
# administrator 11 writes).
NODES = """
INSERT INTO nodes VALUES (1, '/devices/deviceConfigurations', 'deviceConfigurations', 1, 0, 1, 0, 0, 13, 'types');
INSERT INTO nodes VALUES (2, '/devices/buttons', 'buttons', 1, 0, 4, 0, 1, 13, 'buttons');
INSERT INTO nodes VALUES (3, '/system/network', 'network', 1, 1, 0, 1, 0, 13, 'network');
"""
DEFAULTS = """
INSERT INTO dataItems VALUES (1, 0, 'deviceType', '0', 'uint16', 0);
INSERT INTO dataItems VALUES (2, 0, 'colour', 'red', 'text', 0);
INSERT INTO dataItems VALUES (3, 0, 'ip', '192.168.0.10', 'ipv4', 0);
"""

ADMIN_SID = "A" * 32
USER_SID = "u" * 32
JSON_HEADER = b"Content-Type: application/json; charset=UTF-8\n\n"


def make_database(path, sql):
    with open(SCHEMA) as f:
        schema = f.read()
    db = sqlite3.connect(path)
    try:
        db.executescript(schema + sql)
        db.commit()
    finally:
        db.close()


def query(path, sql):
    # Read-only: never creates the file it looks at.
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return db.execute(sql).fetchall()
    finally:
        db.close()


def error_bytes(code, message):
    return (b"Status: 400\r\n" + JSON_HEADER + b'{"error":{"err_code":"' + code.encode()
            + b'","err_msg":"' + message.encode() + b'"}}\n')


class DatagateTree:
    """An installation tree for Datagate; `config_sql` None leaves the
    configuration database missing."""

    def __init__(self, config_sql=""):
        self.tree = InstallTree()
        self.tree.install_programs(names=("Datagate",))
        self.config = os.path.join(self.tree.cfg, "ZelConfig.db")
        self.defaults = os.path.join(self.tree.cfg, "ZelConfigDefaultValues.db")
        self.sessions = os.path.join(self.tree.tmp, "cgiSessionTable")
        make_database(self.defaults, NODES + DEFAULTS)
        if config_sql is not None:
            make_database(self.config, NODES + config_sql)
        self.write_sessions()

    def write_sessions(self, text=None, age=0):
        with open(self.sessions, "w") as f:
            f.write(text if text is not None else "%s:7:11\n%s:3:1\n" % (ADMIN_SID, USER_SID))
        if age:
            past = time.time() - age
            os.utime(self.sessions, (past, past))

    def program(self):
        return self.tree.program("Datagate")

    def responder(self, args=()):
        return Responder([self.program(), *args], cwd="/", env={"PWD": self.tree.base})

    def cleanup(self):
        self.tree.cleanup()


def post(sock, body, length=None, method="POST"):
    """One request through the FastCGI client; CONTENT_LENGTH follows the
    body unless given (None: the body's length, False: left out)."""
    if isinstance(body, str):
        body = body.encode()
    params = {"SCRIPT_NAME": "/cgi-bin/Datagate"}
    if method is not None:
        params["REQUEST_METHOD"] = method
    if length is None:
        params["CONTENT_LENGTH"] = str(len(body))
    elif length is not False:
        params["CONTENT_LENGTH"] = str(length)
    return fcgi_request(sock, params, body)
