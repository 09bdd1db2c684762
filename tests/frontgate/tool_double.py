#!/usr/bin/python3
"""Stands in for Ingestra or Emittra as B/KVO/<name> in the web tests.

- appends its arguments, one per line, then "cwd=<working directory>" and
  "end" to B/KVO/tmp/<name>.args;
- prints "<name> double ran" on standard output (the tool's log);
- with -q SOURCE KIND JSON (the upload check): copies B/KVO/tmp/<name>.summary,
  when present, to JSON (relative to the working directory);
- with -p FILE (the project export): copies B/KVO/tmp/<name>.project, when
  present, to FILE;
- writes what it found while running to B/KVO/tmp/<name>.seen: its standard
  input ("stdin=<target>") and the mode of the raw upload body
  ("fileTrans.hlp=<octal mode>" or "fileTrans.hlp=absent");
- ends with the number in B/KVO/tmp/<name>.exit (else 0), or by SIGKILL when
  that file says "signal".
"""
import os
import shutil
import signal
import sys

kvo = os.path.dirname(os.path.realpath(sys.argv[0]))
name = os.path.basename(sys.argv[0])
tmp = os.path.join(kvo, "tmp")


def fixture(suffix):
    return os.path.join(tmp, name + suffix)


with open(fixture(".args"), "a") as f:
    f.write("\n".join(sys.argv) + "\ncwd=%s\nend\n" % os.getcwd())
print("%s double ran" % name, flush=True)

raw_body = os.path.join(tmp, "fileTrans.hlp")
with open(fixture(".seen"), "w") as f:
    f.write("stdin=%s\n" % os.readlink("/proc/self/fd/0"))
    f.write("fileTrans.hlp=%s\n" % (oct(os.stat(raw_body).st_mode & 0o777) if os.path.exists(raw_body) else "absent"))

args = sys.argv[1:]
if "-q" in args and os.path.exists(fixture(".summary")):
    shutil.copyfile(fixture(".summary"), args[args.index("-q") + 3])
if "-p" in args and name == "Emittra" and os.path.exists(fixture(".project")):
    shutil.copyfile(fixture(".project"), args[args.index("-p") + 1])

code = 0
if os.path.exists(fixture(".exit")):
    with open(fixture(".exit")) as f:
        text = f.read().strip()
    if text == "signal":
        os.kill(os.getpid(), signal.SIGKILL)
    code = int(text)
sys.exit(code)
