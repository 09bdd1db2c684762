"""A throw-away installation tree and a real lighttpd in front of it.

    tree = InstallTree(build_bin)           # B with KVO/{cfg,tmp,dev}, cgi-bin, www
    tree.install_programs()                 # copies the built programs in (never links)
    with WebServer(tree) as web:            # lighttpd on a free loopback port
        status, headers, body = web.post("/cgi-bin/Frontgate", b"CMD=...")

Programs are found in the build's bin folder (argument --bin of the test
scripts, or the environment variable PROJECT_BIN).
"""
import http.client
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIGHTTPD_TEMPLATE = os.path.join(ROOT, "installation", "lighttpd.conf.in")

KVO_PROGRAMS = ("Lineward", "Ingestra", "Emittra", "Sheetmorph")
CGI_PROGRAMS = ("Frontgate", "Datagate")


def build_bin():
    """The build's bin folder: PROJECT_BIN, else build/normal/bin."""
    return os.environ.get("PROJECT_BIN") or os.path.join(ROOT, "build", "normal", "bin")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class InstallTree:
    def __init__(self, bin_dir=None, base=None):
        self.bin_dir = bin_dir or build_bin()
        self._own = base is None
        self.base = os.path.realpath(base or tempfile.mkdtemp(prefix="inst_"))
        self.kvo = os.path.join(self.base, "KVO")
        self.cfg = os.path.join(self.kvo, "cfg")
        self.tmp = os.path.join(self.kvo, "tmp")
        self.dev = os.path.join(self.kvo, "dev")
        self.cgi = os.path.join(self.base, "cgi-bin")
        self.www = os.path.join(self.base, "www")
        for d in (self.cfg, self.tmp, self.dev, self.cgi, self.www):
            os.makedirs(d, exist_ok=True)
        seven = shutil.which("7z")
        link = os.path.join(self.kvo, "7z")
        if seven and not os.path.lexists(link):
            os.symlink(seven, link)
        with open(os.path.join(self.base, "web_version.txt"), "w") as f:
            f.write("web 1.0.0\n")

    def program(self, name):
        return os.path.join(self.cgi if name in CGI_PROGRAMS else self.kvo, name)

    def install_programs(self, names=KVO_PROGRAMS + CGI_PROGRAMS, replace=None):
        """Copies the built programs in; `replace` maps a name to another
        executable to copy in its place (a test double)."""
        replace = replace or {}
        for name in names:
            src = replace.get(name) or os.path.join(self.bin_dir, name)
            if os.path.exists(src):
                shutil.copy2(src, self.program(name))
        return self

    def path(self, *parts):
        return os.path.join(self.base, *parts)

    def cleanup(self):
        if self._own:
            shutil.rmtree(self.base, ignore_errors=True)


class WebServer:
    """lighttpd in the foreground on 127.0.0.1, configured from the
    installation's template; stopped (with its responders) on exit."""

    def __init__(self, tree, port=None, extra_conf="", env=None):
        self.tree = tree
        self.port = port or free_port()
        self.extra_conf = extra_conf  # appended to the configuration, @RUN@ replaced
        self.env = env  # added to the environment of lighttpd and its responders
        self.run_dir = tempfile.mkdtemp(prefix="web_")
        self.proc = None

    def start(self):
        with open(LIGHTTPD_TEMPLATE) as f:
            conf = f.read()
        conf = ((conf + self.extra_conf).replace("@BASE@", self.tree.base).replace("@RUN@", self.run_dir)
                .replace("@BIND@", "127.0.0.1").replace("@PORT@", str(self.port)))
        conf_path = os.path.join(self.run_dir, "lighttpd.conf")
        with open(conf_path, "w") as f:
            f.write(conf)
        env = dict(os.environ, **self.env) if self.env else None
        self.proc = subprocess.Popen(["lighttpd", "-D", "-f", conf_path], env=env,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("lighttpd ended: " + self.error_log())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("lighttpd did not listen: " + self.error_log())

    def error_log(self):
        try:
            with open(os.path.join(self.run_dir, "lighttpd-error.log")) as f:
                return f.read()
        except OSError:
            return ""

    def request(self, method, path, body=b"", headers=None, timeout=120):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, dict(resp.getheaders()), resp.read()
        finally:
            conn.close()

    def post(self, path, body, content_type="application/x-www-form-urlencoded", timeout=120):
        if isinstance(body, str):
            body = body.encode()
        return self.request("POST", path, body, {"Content-Type": content_type}, timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            # The whole session: lighttpd and the responders it started.
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        shutil.rmtree(self.run_dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
