"""A file system with little room: a tmpfs mounted in a mount namespace of
this process's own (needs root), so that nothing of it reaches the host; the
processes the test starts share it.

    disk = SmallDisk(4 << 20)            # a new directory, 4 MiB of room
    disk.leave_free(100 << 10)           # a filler file takes all but 100 KiB
    disk.free()                          # the filler goes
    disk.close()
"""
import ctypes
import os
import tempfile

CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18
MNT_DETACH = 2

_libc = ctypes.CDLL(None, use_errno=True)
_in_own_namespace = False


def _check(result):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def _enter_own_mount_namespace():
    global _in_own_namespace
    if not _in_own_namespace:
        _check(_libc.unshare(CLONE_NEWNS))
        # Mounts made from here on stay in this namespace.
        _check(_libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None))
        _in_own_namespace = True


def can_mount():
    return os.geteuid() == 0


class SmallDisk:
    def __init__(self, size):
        _enter_own_mount_namespace()
        self.path = tempfile.mkdtemp(prefix="small_disk_")
        _check(_libc.mount(b"tmpfs", self.path.encode(), b"tmpfs", 0, b"size=%d" % size))
        self.filler = os.path.join(self.path, "filler")

    def file(self, name):
        return os.path.join(self.path, name)

    def available(self):
        st = os.statvfs(self.path)
        return st.f_bavail * st.f_frsize

    def leave_free(self, room):
        self.free()
        with open(self.filler, "wb") as f:
            f.write(bytes(max(self.available() - room, 0)))

    def free(self):
        if os.path.exists(self.filler):
            os.unlink(self.filler)

    def close(self):
        _check(_libc.umount2(self.path.encode(), MNT_DETACH))
        os.rmdir(self.path)
