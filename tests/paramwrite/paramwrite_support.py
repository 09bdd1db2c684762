"""The real Lineward in an installation tree with the simulated signalling
module behind B/KVO/dev/COM3, the real Emittra (or, with a fixture archive,
its test double) and the real Ingestra, for the parameter write and read-out.

    with WriteRig(stations=2, knobs={"config_type": 2}) as rig:
        status = rig.command(b"WriRvlPara", b"3")
        state = rig.module.state()
"""
import os
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from installtree import InstallTree, build_bin  # noqa: E402
from link_rig import command, start_link, status_of  # noqa: E402

SCHEMA = os.path.join(ROOT, "configdb", "schema.sql")
DEVICE_TEMPLATE = os.path.join(ROOT, "installation", "cfg", "device_config_template.xml")
DEFAULT_VALUES = os.path.join(ROOT, "installation", "default_values.sql")


def make_config_db(path, stations):
    """The configuration database: the installation's default tree with the
    system nodes filled as Datagate's first start fills them (the one
    default entry of a node copied into each of its entries) and every
    device node filled for `stations` devices, entry by entry."""
    db = sqlite3.connect(path)
    with open(SCHEMA) as f:
        db.executescript(f.read())
    with open(DEFAULT_VALUES) as f:
        db.executescript(f.read())
    for node_id, size in db.execute("SELECT nodeId, arraySize FROM nodes WHERE nodeType = 1 AND "
                                    "systemParameters = 1 AND arraySize > 0 AND defaultsAllFromZero = 1").fetchall():
        db.executemany("INSERT INTO dataItems SELECT nodeId, ?, key, value, type, 0 FROM dataItems "
                       "WHERE nodeId = ? AND listIndex = 0 AND transactionLock = 0",
                       [(entry, node_id) for entry in range(1, size)])
    nodes = db.execute("SELECT nodeId, structsPerDevice, defaultsAllFromZero FROM nodes "
                       "WHERE nodeType = 1 AND systemParameters = 0 AND structsPerDevice > 0").fetchall()
    for node_id, per_device, all_from_zero in nodes:
        rows = db.execute("SELECT listIndex, key, value, type FROM dataItems WHERE nodeId = ? "
                          "AND transactionLock = 0", (node_id,)).fetchall()
        db.execute("DELETE FROM dataItems WHERE nodeId = ?", (node_id,))
        for device in range(stations):
            for entry in range(per_device):
                source = 0 if all_from_zero else entry
                for index, key, value, vtype in rows:
                    if index == source:
                        db.execute("INSERT INTO dataItems VALUES (?, ?, ?, ?, ?, 0)",
                                   (node_id, device * per_device + entry, key, value, vtype))
    db.commit()
    db.close()


def make_default_db(path):
    """The default-value database as the installation builds it."""
    db = sqlite3.connect(path)
    with open(SCHEMA) as schema, open(DEFAULT_VALUES) as values:
        db.executescript(schema.read() + values.read())
    db.commit()
    db.close()


def set_value(path, node_path, index, key, value, lock=0):
    """The committed value (lock 0, or 7: committed but replaced) or the
    pending value (lock 1, which marks the committed row 7)."""
    db = sqlite3.connect(path)
    node_id = db.execute("SELECT nodeId FROM nodes WHERE nodePath = ?", (node_path,)).fetchone()[0]
    where = "nodeId = ? AND listIndex = ? AND key = ? AND "
    if lock == 1:
        db.execute("DELETE FROM dataItems WHERE " + where + "transactionLock = 1", (node_id, index, key))
        db.execute("UPDATE dataItems SET transactionLock = 7 WHERE " + where + "transactionLock = 0",
                   (node_id, index, key))
    else:
        db.execute("DELETE FROM dataItems WHERE " + where + "transactionLock IN (0, 7)",
                   (node_id, index, key))
    db.execute("INSERT INTO dataItems VALUES (?, ?, ?, ?, 'int', ?)", (node_id, index, key, value, lock))
    db.commit()
    db.close()


def pending_rows(path):
    """(nodePath, listIndex, key, value) of every pending row."""
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d "
                          "JOIN nodes n USING (nodeId) WHERE d.transactionLock = 1 "
                          "ORDER BY 1, 2, 3").fetchall()
    finally:
        db.close()


def table_rows(path):
    """Every row of the configuration database's value table, in order."""
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT * FROM dataItems ORDER BY 1, 2, 3, 4, 5, 6").fetchall()
    finally:
        db.close()


def device_archive(files):
    """A device archive (7z, no password) of {name: text}, made by the real 7z."""
    import tempfile
    work = tempfile.mkdtemp(prefix="archive_")
    try:
        for name, text in files.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        subprocess.run(["7z", "a", "-t7z", "archive.7z"] + sorted(files), cwd=work, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "archive.7z"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def commit(path):
    db = sqlite3.connect(path)
    db.execute("UPDATE dataItems SET transactionLock = 0 WHERE transactionLock = 1")
    db.execute("DELETE FROM dataItems WHERE transactionLock = 7")
    db.commit()
    db.close()


class WriteRig:
    """`archive`: the exporter is the test double, which hands Lineward these
    bytes as its archive; without it the real Emittra builds the archive with
    the installation's device template."""

    def __init__(self, stations=1, knobs=None, archive=None):
        self.tree = InstallTree()
        double = os.path.join(build_bin(), "paramimage_tool_double")
        replace = {}
        if archive is not None:
            replace["Emittra"] = double
        self.tree.install_programs(("Lineward", "Emittra", "Ingestra"), replace=replace)
        shutil.copy(DEVICE_TEMPLATE, self.tree.path("KVO", "cfg", "device_config_template.xml"))
        self.config_db = self.tree.path("KVO", "cfg", "ZelConfig.db")
        make_config_db(self.config_db, stations)
        make_default_db(self.tree.path("KVO", "cfg", "ZelConfigDefaultValues.db"))
        if archive is not None:
            with open(self.tmp("fixture_archive"), "wb") as f:
                f.write(archive)
        # The module has at least its base station, whatever the configuration says.
        words = [0x0103 if d < max(stations, 1) else 0 for d in range(4)]
        self.knobs = {"device_words": words, "heartbeat": 0.5}
        self.knobs.update(knobs or {})
        self.module = None
        self.lineward = None

    def tmp(self, name):
        return self.tree.path("KVO", "tmp", name)

    def read_tmp(self, name):
        with open(self.tmp(name), "rb") as f:
            return f.read()

    def start(self):
        self.module, self.lineward = start_link(self.tree, "COM3", self.knobs, listen_timeout=300,
                                                stdout=subprocess.DEVNULL, stderr="lineward.err")
        return self

    def stop(self):
        if self.lineward:
            self.lineward.stop()
        if self.module:
            self.module.stop()
        self.tree.cleanup()

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.tree.cleanup()
            raise

    def __exit__(self, *exc):
        self.stop()

    def command(self, name, params=b"", timeout=120):
        return command(name, params, timeout)

    def status(self, name, params=b""):
        return status_of(self.command(name, params))

    def expected_image(self):
        """The blocks the image loader builds from this tree's databases."""
        out = subprocess.run([os.path.join(build_bin(), "paramimage_dump"), self.tree.base],
                             check=True, stdout=subprocess.PIPE).stdout.decode().split("\n")
        head = out[0].split()
        assert head[1] == "1", "no image: " + out[0]
        return int(head[3]), [bytes.fromhex(line) for line in out[1:5]]

    def archive_entries(self, name="device_to_rvlp.7z"):
        """The entry names of an archive in KVO/tmp, listed by the real 7z."""
        out = subprocess.run([shutil.which("7z"), "l", "-slt", self.tmp(name)], check=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE).stdout.decode()
        paths = [line[7:] for line in out.splitlines() if line.startswith("Path = ")]
        return sorted(paths[1:])  # the first is the archive itself

    def tool_runs(self, name):
        """The recorded runs of a tool double: one argument list each."""
        try:
            text = self.read_tmp(name + ".args").decode()
        except FileNotFoundError:
            return []
        return [run.strip("\n").split("\n") for run in text.split("end\n") if run.strip()]
