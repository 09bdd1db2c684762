"""Times the real Ingestra importing generated files of about 1, 10 and 100 MB
and takes each run's peak resident memory (the kernel's maximum RSS of that
process). Prints seconds per MB and peak RSS per MB of file. Not a test: it
only reports.

  first-generation: the installed device.xml with `<pad n="1">x</pad>` lines
      inside AnnunciatorConfig, imported with -i 0 0;
  node-format: Emittra's -x ALL of a database with the system and devices 0
      to 3 filled and as many IEC server objects, then client objects, as the
      size takes (copies of the template object, written here with SQL), up
      to the 2,048 entries an open list holds (kOpenListBound,
      configdb/list_rule.h), imported with -i ALL ALL. Both lists full make
      about 10 MB: a larger size gives that file.

The files exceed the bound on XML files that Ingestra reads and Emittra
writes; INGESTRA_MAX_XML_BYTES lifts it for these runs only.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "ingestra"))

from ingestra_env import IngestraEnv  # noqa: E402

MB = 1 << 20
LIFTED_BOUND = dict(os.environ, INGESTRA_MAX_XML_BYTES=str(1 << 40))
DEVICE_XML = os.path.join(ROOT, "installation", "cfg", "device.xml")
PAD = '<pad n="1">x</pad>\r\n'
MB_BASE = 1.1        # the system and four devices
MB_PER_OBJECT = 0.0022  # one server object of 17 rows
OPEN_LIST_BOUND = 2048  # entries of an open list, the template object's included


def padded_device_file(path, size):
    with open(DEVICE_XML, encoding="utf-8", newline="") as f:
        text = f.read()
    at = text.index("<AnnunciatorConfig>") + len("<AnnunciatorConfig>")
    lines = max(0, (size - len(text.encode())) // len(PAD))
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text[:at] + "\r\n")
        for _ in range(lines // 10000):
            f.write(PAD * 10000)
        f.write(PAD * (lines % 10000))
        f.write(text[at:])


def node_format_file(env, path, size):
    """The system and devices 0 to 3 at their defaults, and as many IEC server
    and client objects (the open lists that grow large in real files) as the
    size takes, within their bound."""
    filled = env.path("filled.db")
    shutil.copy(env.config, filled)
    args = ["-c", filled, "-f", "SYSTEM"]
    for d in range(4):
        args += ["-f", str(d)]
    r = env.run(*args)
    assert r.returncode == 0, r.stderr
    objects = max(0, round((size / MB - MB_BASE) / MB_PER_OBJECT))
    server = min(objects, OPEN_LIST_BOUND - 1)
    add_objects(filled, "/protocols/IEC60870_serverObjects", server)
    add_objects(filled, "/protocols/IEC60870_clientObjects", min(objects - server, OPEN_LIST_BOUND - 1))
    emittra = os.path.join(os.path.dirname(env.program), "Emittra")
    subprocess.run([emittra, "-c", filled, "-x", "ALL", path], cwd=env.base, check=True,
                   env=LIFTED_BOUND, stdout=subprocess.DEVNULL, timeout=3600)
    os.unlink(filled)


def add_objects(database, node_path, count):
    """The node's template object's rows once more at list indexes 1 to count."""
    if count <= 0:
        return
    connection = sqlite3.connect(database)
    with connection:
        connection.execute(
            "with recursive k(i) as (select 1 union all select i + 1 from k where i < ?) "
            "insert into dataItems select d.nodeId, k.i, d.key, d.value, d.type, d.transactionLock "
            "from dataItems d join nodes n on n.nodeId = d.nodeId, k "
            "where n.nodePath = ? and d.listIndex = 0",
            (count, node_path))
    connection.close()


def measured(env, args):
    """Seconds and peak RSS in bytes of one Ingestra run."""
    started = time.monotonic()
    child = subprocess.Popen([env.program, *args], cwd=env.base, env=LIFTED_BOUND,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    error = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    assert os.waitstatus_to_exitcode(status) == 0, error
    return seconds, usage.ru_maxrss * 1024


def main():
    sizes = [float(a) for a in sys.argv[1:]] or [1, 10, 100]
    env = IngestraEnv()
    try:
        pristine = env.path("pristine.db")
        shutil.copy(env.config, pristine)
        print("%-17s %9s %9s %9s %11s %9s" % ("import", "file MB", "seconds", "s per MB",
                                             "peak RSS MB", "RSS / file"))
        kinds = [("first-generation", lambda path, size: padded_device_file(path, size),
                  ["-i", "0", "0"]),
                 ("node-format", lambda path, size: node_format_file(env, path, size),
                  ["-i", "ALL", "ALL"])]
        for kind, make, args in kinds:
            for size_mb in sizes:
                path = env.path("import.xml")
                make(path, int(size_mb * MB))
                file_mb = os.path.getsize(path) / MB
                shutil.copy(pristine, env.config)
                seconds, peak = measured(env, ["-p", "11", *args, path])
                print("%-17s %9.1f %9.2f %9.3f %11.0f %9.1f" % (
                    kind, file_mb, seconds, seconds / file_mb, peak / MB, peak / MB / file_mb),
                    flush=True)
                os.unlink(path)
    finally:
        env.cleanup()


if __name__ == "__main__":
    main()
