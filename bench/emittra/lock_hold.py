"""How long each export of Emittra holds the shared lock on the configuration
database of a full four-device configuration: -x ALL, -w 0, -p and -z, each
run under strace, which sees the engine's file locks (fcntl). A hold runs
from the lock of the shared byte range to the unlock of the whole file; a
writer's COMMIT waits while one lasts. Prints per export the number of holds
and the median of the longest one and of their sum (strace slows every
fcntl a little). Not a test: it only reports.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "paramwrite"))

from installtree import InstallTree  # noqa: E402
from paramwrite_support import DEVICE_TEMPLATE, make_config_db  # noqa: E402

RUNS = 5
EXPORTS = [("-x", "ALL", "all.xml"), ("-w", "0", "device.xml"), ("-p", "out.pcf"), ("-z", "out.7z")]
LOCK = re.compile(r"^(\d+) +(\d+\.\d+) fcntl\(\d+, F_SETLK, \{l_type=(F_RDLCK|F_UNLCK), l_whence=SEEK_SET, "
                  r"l_start=(\d+), l_len=(\d+)\}\) = 0")
SHARED_RANGE = "1073741826"  # the engine's shared bytes (pending byte + 2)


def holds(trace):
    """The lengths in seconds of the shared-lock holds in an strace log of
    Emittra (the first process) and its children."""
    found, since, emittra = [], None, None
    for line in trace.splitlines():
        m = LOCK.match(line)
        if not m or (emittra and m.group(1) != emittra):
            continue
        emittra = m.group(1)
        stamp, kind, start, length = float(m.group(2)), m.group(3), m.group(4), m.group(5)
        if kind == "F_RDLCK" and start == SHARED_RANGE and since is None:
            since = stamp
        elif kind == "F_UNLCK" and start == "0" and length == "0" and since is not None:
            found.append(stamp - since)
            since = None
    return found


def main():
    if not shutil.which("strace"):
        print("lock hold: strace is not installed, not measured")
        return
    tree = InstallTree()
    trace_dir = tempfile.mkdtemp(prefix="lockhold_")
    try:
        tree.install_programs(("Emittra",))
        shutil.copy(DEVICE_TEMPLATE, os.path.join(tree.cfg, "device_config_template.xml"))
        with open(os.path.join(tree.cfg, "archive.pwd"), "w") as f:
            f.write("bench-archive-password\n")
        make_config_db(os.path.join(tree.cfg, "ZelConfig.db"), 4)
        trace = os.path.join(trace_dir, "trace")
        print("read lock held per export of four devices (%d runs, under strace)" % RUNS)
        for export in EXPORTS:
            longest, total, count = [], [], 0
            for _ in range(RUNS):
                target = os.path.join(tree.tmp, export[-1])
                if os.path.exists(target):
                    os.remove(target)  # 7z adds to an archive
                args = [*export[:-1], target]
                subprocess.run(["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=fcntl", "-o", trace,
                                tree.program("Emittra"), *args], cwd=tree.base, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                with open(trace) as f:
                    found = holds(f.read())
                longest.append(max(found))
                total.append(sum(found))
                count = len(found)
            print("  %-7s %5d holds, longest %7.1f ms, all %7.1f ms (medians)"
                  % (" ".join(export[:-1]), count, 1000 * statistics.median(longest),
                     1000 * statistics.median(total)))
    finally:
        tree.cleanup()
        shutil.rmtree(trace_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
