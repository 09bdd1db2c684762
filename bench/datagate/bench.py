"""Datagate through lighttpd on loopback against lighttpd serving a static
file of the same size, in one run, request by request.

    bench.py [--seconds S]

One client, one keep-alive connection. Each round takes, in turn:
  static     the static file of the reply's size
  floor      a FastCGI responder that sends a constant reply of that size
             (what lighttpd and the FastCGI round trip cost at least)
  read       getDataByNodePath of the 48 reporting channels of device 0,
             repeated (nothing changed since the last read)
  after      the same read right after a setDataByNodePath and a commit
             (the write and the commit are not timed)
Medians of the rounds, and each against the static file. Then Datagate's
own share measured in-process (request handler, read action, bare row
read), and how far the read lies above the floor plus the bare row read.
Finally eight clients at once, static file against the repeated read.
"""
import argparse
import http.client
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "installation"))
from installed_tree import Datagate, Frontgate, WebServer, build_bin, install_tree  # noqa: E402

CHANNELS = "/devices/reportingChannels"
DATAGATE = "/cgi-bin/Datagate"
CONSTANT = "/cgi-bin/Constant"
CONSTANT_CONF = """
fastcgi.server += (
  "%s" => ((
    "socket"      => "@RUN@/constant.sock",
    "bin-path"    => "%s",
    "bin-environment" => ("CONSTANT_REPLY_FILE" => "%s"),
    "max-procs"   => 1,
    "check-local" => "disable",
  )),
)
"""


class Client:
    def __init__(self, port):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)

    def post(self, path, body):
        self.conn.request("POST", path, body=body, headers={"Content-Type": "application/json"})
        r = self.conn.getresponse()
        data = r.read()
        if r.status != 200:
            raise RuntimeError("HTTP %d: %r" % (r.status, data[:200]))
        return data

    def get(self, path):
        self.conn.request("GET", path)
        r = self.conn.getresponse()
        data = r.read()
        if r.status != 200:
            raise RuntimeError("HTTP %d" % r.status)
        return data


def timed(op):
    started = time.perf_counter()
    op()
    return time.perf_counter() - started


def interleaved(port, sid, seconds):
    body = lambda action, **keys: json.dumps({"sid": sid, "action": action, **keys}).encode()
    read = body("getDataByNodePath", nodePath=CHANNELS)
    commit = body("commit")
    c = Client(port)
    series = {"static": [], "floor": [], "read": [], "after": []}
    counter = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline or not series["after"]:
        series["static"].append(timed(lambda: c.get("/static.json")))
        series["floor"].append(timed(lambda: c.post(CONSTANT, read)))
        series["read"].append(timed(lambda: c.post(DATAGATE, read)))
        counter += 1
        c.post(DATAGATE, body("setDataByNodePath", nodePath=CHANNELS,
                              data=[{"listIndex": 5, "data": {"delayTime": str(counter % 60000)}}]))
        c.post(DATAGATE, commit)
        series["after"].append(timed(lambda: c.post(DATAGATE, read)))
    return {name: statistics.median(values) * 1e6 for name, values in series.items()}, len(series["read"])


def in_process(base, sid, rounds=2000):
    out = subprocess.run([os.path.join(build_bin(), "bench_datagate_in_process"), base, sid, CHANNELS, str(rounds)],
                         capture_output=True, text=True, check=True).stdout
    return {k: float(v) for k, v in (line.split() for line in out.splitlines())}


def eight_clients(port, sid, seconds):
    read = json.dumps({"sid": sid, "action": "getDataByNodePath", "nodePath": CHANNELS}).encode()
    results = {}
    for name, op in (("static", lambda c: c.get("/static.json")), ("read", lambda c: c.post(DATAGATE, read))):
        latencies, errors, lock = [], [], threading.Lock()
        deadline = time.monotonic() + seconds

        def worker():
            c, own = Client(port), []
            try:
                op(c)
                while time.monotonic() < deadline:
                    own.append(timed(lambda: op(c)))
            except Exception as e:  # reported, not hidden
                errors.append(e)
            with lock:
                latencies.extend(own)

        threads = [threading.Thread(target=worker) for _ in range(8)]
        started = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if errors:
            raise RuntimeError("client failed: %r" % errors[0])
        results[name] = (len(latencies) / (time.monotonic() - started), statistics.median(latencies) * 1e6)
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=3.0)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_datagate_") as tmp:
        tree = install_tree(os.path.join(tmp, "B"))
        constant_file = os.path.join(tmp, "constant.json")
        with open(constant_file, "wb") as f:
            f.write(b"[]")
        conf = CONSTANT_CONF % (CONSTANT, os.path.join(build_bin(), "bench_constant_responder"), constant_file)
        # The constant reply is fixed before lighttpd starts its responder:
        # the same bytes as Datagate's read, which needs a device first.
        with WebServer(tree) as web:
            front = Frontgate(web)
            sid = front.login("admin", tree.passwords["admin"])
            Datagate(web, sid).call("fillDBWithDeviceDefaults", device=0)
            reply = Client(web.port).post(DATAGATE, json.dumps(
                {"sid": sid, "action": "getDataByNodePath", "nodePath": CHANNELS}).encode())
            front.command("lgout")
        body = reply[:-1] if reply.endswith(b"\n") else reply
        with open(constant_file, "wb") as f:
            f.write(body)
        with open(os.path.join(tree.www, "static.json"), "wb") as f:
            f.write(reply)

        with WebServer(tree, extra_conf=conf) as web:
            front = Frontgate(web)
            sid = front.login("admin", tree.passwords["admin"])
            check = Client(web.port)
            if check.post(CONSTANT, b"{}") != reply or check.post(DATAGATE, json.dumps(
                    {"sid": sid, "action": "getDataByNodePath", "nodePath": CHANNELS}).encode()) != reply:
                raise RuntimeError("the constant reply differs from Datagate's")
            medians, rounds = interleaved(web.port, sid, args.seconds)
            own = in_process(tree.base, sid)
            many = eight_clients(web.port, sid, args.seconds / 2)
            front.command("lgout")

    static = medians["static"]
    print("Datagate reply: %d bytes, %d entries (%d rows); static file and constant reply of the same bytes"
          % (len(reply), len(json.loads(reply)), own["row_count"]))
    print("one client, %d interleaved rounds, median per request:" % rounds)
    for name, label in (("static", "static file"), ("floor", "constant FastCGI reply (floor)"),
                        ("read", "Datagate read, repeated"), ("after", "Datagate read right after a commit")):
        print("  %-36s %8.1f us  %5.2fx static" % (label, medians[name], medians[name] / static))
    print("Datagate in-process, median per read:")
    print("  %-36s %8.1f us" % ("whole request handler", own["request"]))
    print("  %-36s %8.1f us" % ("read action (rows and reply text)", own["action"]))
    print("  %-36s %8.1f us" % ("bare row read", own["rows"]))
    bound = medians["floor"] + own["rows"]
    for name, label in (("read", "repeated read"), ("after", "read after a commit")):
        ratio = medians[name] / static
        print("target: %s within 3x the static file: %.2fx (%s); %.2fx the floor plus the bare row read (%.1f us)"
              % (label, ratio, "met" if ratio <= 3 else "not met", medians[name] / bound, bound))
    print("eight clients: static %.0f req/s (median %.1f us), read %.0f req/s (median %.1f us), %.2fx static"
          % (many["static"][0], many["static"][1], many["read"][0], many["read"][1],
             many["read"][1] / many["static"][1]))


if __name__ == "__main__":
    main()
