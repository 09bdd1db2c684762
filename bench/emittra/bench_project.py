"""Times Emittra's project export (-p) of a full four-device configuration
(node-format files, the four device files through the installed template,
the checksum listing and the encrypted zip) and, in the same run, 7z alone
packing the files that export left in KVO/tmp/expProject, with the password
on its standard input as Emittra gives it. Prints both medians and their
ratio (target: within 2). Not a test: it only reports.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "paramwrite"))

from installtree import InstallTree  # noqa: E402
from paramwrite_support import DEVICE_TEMPLATE, make_config_db  # noqa: E402

RUNS = 7
PASSWORD = "bench-archive-password"


def timed(argv, cwd, stdin_text=None):
    started = time.monotonic()
    r = subprocess.run(argv, cwd=cwd, input=stdin_text, text=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (argv[0], r.returncode, r.stderr))
    return elapsed


def main():
    tree = InstallTree()
    try:
        tree.install_programs(("Emittra",))
        shutil.copy(DEVICE_TEMPLATE, os.path.join(tree.cfg, "device_config_template.xml"))
        with open(os.path.join(tree.cfg, "archive.pwd"), "w") as f:
            f.write(PASSWORD + "\n")
        make_config_db(os.path.join(tree.cfg, "ZelConfig.db"), 4)
        project = os.path.join(tree.tmp, "KVOSystem.pcf")
        alone = os.path.join(tree.tmp, "alone.pcf")
        seven = os.path.join(tree.kvo, "7z")
        exports, packs = [], []
        for _ in range(RUNS):
            if os.path.exists(project):
                os.remove(project)
            exports.append(timed([tree.program("Emittra"), "-p", project], tree.base))
            if os.path.exists(alone):
                os.remove(alone)
            packs.append(timed([seven, "a", "-tzip", "-p", alone,
                                os.path.join(tree.tmp, "expProject", "*")], tree.base, PASSWORD + "\n"))
        files = os.listdir(os.path.join(tree.tmp, "expProject"))
        size = sum(os.path.getsize(os.path.join(tree.tmp, "expProject", f)) for f in files)
        export, pack = statistics.median(exports), statistics.median(packs)
        print("project export of four devices: %d files, %d bytes, %d runs" % (len(files), size, RUNS))
        print("  Emittra -p      %.3f s (median)" % export)
        print("  7z alone        %.3f s (median, same files)" % pack)
        print("  ratio           %.2f (target within 2)" % (export / pack))
    finally:
        tree.cleanup()


if __name__ == "__main__":
    main()
