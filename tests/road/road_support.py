"""Small helpers of the cross-program road tests; the link rig is
tests/support/link_rig.py."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "installation"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from installed_tree import build_bin  # noqa: E402
from installed_tree import Datagate, Frontgate  # noqa: E402
from link_rig import owns_listener, pids_of, wait_for  # noqa: E402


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


def admin_session(test, tree, web):
    """Frontgate and Datagate of an administrator's login, once the Lineward
    that the login starts listens on the command port."""
    gate = Frontgate(web)
    sid = gate.login("admin", tree.passwords["admin"])
    pids = lineward_pids(tree, settle=0)
    test.assertEqual(len(pids), 1, "login starts Lineward")
    wait_for(lambda: owns_listener(pids[0]), 10, "this tree's Lineward to listen on the command port")
    return gate, Datagate(web, sid)
