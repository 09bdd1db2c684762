"""Datagate through lighttpd on loopback, beside lighttpd serving a static
file of the same size in the same run.

    bench.py [--seconds S]

Scenarios, each with one client and then eight (threads with a keep-alive
connection each): getDataByNodePath of the 48 reporting channels of device 0,
setDataByNodePath followed by commit (one operation, two requests), and the
static file. Prints requests per second, p50 and p99 latency, and the ratio
of each Datagate scenario to the static file.
"""
import argparse
import http.client
import json
import os
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "installation"))
from installed_tree import Datagate, Frontgate, WebServer, install_tree  # noqa: E402

CHANNELS = "/devices/reportingChannels"


SID = ""  # set at the administrator's login


def datagate_body(action, **keys):
    return json.dumps({"sid": SID, "action": action, **keys}).encode()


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


def scenarios(port):
    read = datagate_body("getDataByNodePath", nodePath=CHANNELS)
    commit = datagate_body("commit")
    counter = iter(range(10 ** 9))

    def static(c):
        c.get("/static.json")

    def get_data(c):
        c.post("/cgi-bin/Datagate", read)

    def set_commit(c):
        value = str(next(counter) % 60000)
        c.post("/cgi-bin/Datagate", datagate_body(
            "setDataByNodePath", nodePath=CHANNELS,
            data=[{"listIndex": 5, "data": {"delayTime": value}}]))
        c.post("/cgi-bin/Datagate", commit)

    return [("static file", static), ("getDataByNodePath (48 entries)", get_data),
            ("set + commit (2 requests)", set_commit)]


def run(port, op, clients, seconds):
    latencies, errors = [], []
    lock = threading.Lock()
    deadline = time.monotonic() + seconds

    def worker():
        c = Client(port)
        own = []
        try:
            op(c)  # warm the connection
            while time.monotonic() < deadline:
                t0 = time.perf_counter()
                op(c)
                own.append(time.perf_counter() - t0)
        except Exception as e:  # reported, not hidden
            errors.append(e)
        with lock:
            latencies.extend(own)

    threads = [threading.Thread(target=worker) for _ in range(clients)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - start
    if errors:
        raise RuntimeError("client failed: %r" % errors[0])
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000
    return {"rate": len(latencies) / elapsed, "p50": p(0.50), "p99": p(0.99), "n": len(latencies)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=3.0)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_datagate_") as tmp:
        global SID
        tree = install_tree(os.path.join(tmp, "B"))
        with WebServer(tree) as web:
            front = Frontgate(web)
            SID = front.login("admin", tree.passwords["admin"])
            gate = Datagate(web, SID)
            gate.call("fillDBWithDeviceDefaults", device=0)
            reply = Client(web.port).post("/cgi-bin/Datagate",
                                          datagate_body("getDataByNodePath", nodePath=CHANNELS))
            entries = len(json.loads(reply))
            with open(os.path.join(tree.www, "static.json"), "wb") as f:
                f.write(b"x" * len(reply))
            print("Datagate reply: %d bytes, %d entries; static file of the same size" % (len(reply), entries))
            print("%-32s %7s %10s %9s %9s %8s" % ("scenario", "clients", "req/s", "p50 ms", "p99 ms", "x static"))
            results = {}
            for clients in (1, 8):
                for name, op in scenarios(web.port):
                    r = run(web.port, op, clients, args.seconds)
                    results[(name, clients)] = r
                    base = results[("static file", clients)]
                    print("%-32s %7d %10.0f %9.3f %9.3f %8.2f" % (
                        name, clients, r["rate"], r["p50"], r["p99"], r["p50"] / base["p50"]))
            ratio = results[("getDataByNodePath (48 entries)", 1)]["p50"] / results[("static file", 1)]["p50"]
            front.command("lgout")
            print("target: one-client Datagate read within 3x the static file: %.2fx (%s)" % (
                ratio, "met" if ratio <= 3 else "not met"))


if __name__ == "__main__":
    main()
