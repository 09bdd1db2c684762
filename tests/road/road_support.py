"""Small helpers of the cross-program road tests."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
from installed_tree import build_bin  # noqa: E402


def require_programs(test, *names):
    missing = [n for n in names if not os.access(os.path.join(build_bin(), n), os.X_OK)]
    if missing:
        test.fail("not built: " + ", ".join(missing))


def pids_of(program):
    """Processes whose program file is `program` (by /proc/PID/exe)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def lineward_pids(tree, settle=10.0):
    """Lineward processes of the tree, after waiting up to `settle` seconds
    for them to end."""
    deadline = time.monotonic() + settle
    while True:
        pids = pids_of(tree.program("Lineward"))
        if not pids or time.monotonic() > deadline:
            return pids
        time.sleep(0.05)


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)
