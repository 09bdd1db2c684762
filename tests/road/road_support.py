"""Small helpers of the cross-program road tests; the link rig is
tests/support/link_rig.py."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from installed_tree import build_bin  # noqa: E402
from link_rig import pids_of  # noqa: E402


def require_programs(test, *names):
    missing = [n for n in names if not os.access(os.path.join(build_bin(), n), os.X_OK)]
    if missing:
        test.fail("not built: " + ", ".join(missing))


def lineward_pids(tree, settle=10.0):
    """Lineward processes of the tree, after waiting up to `settle` seconds
    for them to end."""
    deadline = time.monotonic() + settle
    while True:
        pids = pids_of(tree.program("Lineward"))
        if not pids or time.monotonic() > deadline:
            return pids
        time.sleep(0.05)
