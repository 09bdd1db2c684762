"""Ending the processes a test started."""
import subprocess


def stop_process(proc, grace=10):
    """SIGTERM, then SIGKILL when it has not ended within `grace` seconds. A
    process that has ended already is left alone: it is never signalled."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
