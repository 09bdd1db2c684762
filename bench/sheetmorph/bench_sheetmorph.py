"""Times Sheetmorph on a full signal list (four devices of 48 inputs with
every input and server IEC column, 40 relays each) merged into the
installation's templates, beside the same run on a signal list without rows
(reading the workbook, starting the library's child, writing nothing) and on
the full list with a large sheet beside it (some 50 MB of texts that the walk
ignores, nearly as many different texts as the reader takes), and on a large
collective sheet (256 columns, 65,533 rows, where the walk looks up two cells
per column and row) with the 4,096 merged areas a sheet may hold and without
them. The runs of the lists take turns, so that the machine's drift falls on
all of them alike; the collective sheets take fewer rounds. Not a test: it
only reports."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import InstallTree  # noqa: E402

MAKE_WORKBOOK = os.path.join(ROOT, "sheetconvert", "workbook", "testing", "make_workbook.py")
RUNS = 7
COLLECTIVE_RUNS = 3
KINDS = ["undelayed", "delayed", "unacknowledged", "acknowledged", "status", "status set", "input set"]
INPUT_HEADERS = (["signal\nname1", "signal\nname2", "operation", "normally\nclosed", "debounce\ntime",
                  "response\ndelay", "edge\nrising", "deflutter\nnumber", "deflutter\ntime", "horn\nlocked", "activ"]
                 + [k + s for k in KINDS for s in ("\nASDU", "\nIOA", "\nIEC_Typ", "\nLink1", "\nblocked")])
VALUES = {"signal\nname1": "Pumpe", "signal\nname2": "Störung", "operation": "x", "normally\nclosed": "",
          "debounce\ntime": 10, "response\ndelay": "1.5", "edge\nrising": "x", "deflutter\nnumber": 3,
          "deflutter\ntime": 100, "horn\nlocked": "x", "activ": "x"}


def signal_list(rows):
    cells = [{"r": 1, "c": 3 + i, "v": h} for i, h in enumerate(INPUT_HEADERS)]
    relay = [{"r": 1, "c": 3 + i, "v": h} for i, h in enumerate(["input", "active", "pulse\nlength"])]
    row = 2
    for device in range(4) if rows else []:
        for number in range(1, 49):
            cells += [{"r": row, "c": 1, "v": str(device)}, {"r": row, "c": 2, "v": number}]
            for i, header in enumerate(INPUT_HEADERS):
                value = VALUES.get(header, "x" if header.endswith(("Link1", "blocked")) else row)
                cells.append({"r": row, "c": 3 + i, "v": value})
            row += 1
    for i, (device, number) in enumerate((d, n) for d in range(4) for n in range(1, 41)) if rows else []:
        relay += [{"r": 2 + i, "c": 1, "v": str(device)}, {"r": 2 + i, "c": 2, "v": number},
                  {"r": 2 + i, "c": 3, "v": number}, {"r": 2 + i, "c": 4, "v": "x"}, {"r": 2 + i, "c": 5, "v": 100}]
    return {"sheets": [{"name": "KVO_Input", "cells": cells}, {"name": "KVO_Relay", "cells": relay}]}


# The large sheet: 64,998 rows of 30 texts, a million of them different
# (the reader takes 2^20 in all, the signal list's own among them).
LARGE_SHEET = {"name": "Archiv", "fill": {"rows": 64998, "columns": 30, "texts": 1000000,
                                          "prefix": "Signal Nord "}}


# The collective sheet: headers E1 to E253 in columns D on, and each of its
# 65,533 data rows a logic object's input with one column marked.
COLLECTIVE_COLUMNS = 256
COLLECTIVE_ROWS = 65533
COLLECTIVE_AREAS = 4096


def collective_list(areas):
    cells = [{"r": 1, "c": c, "v": "E%d" % (c - 2)} for c in range(3, COLLECTIVE_COLUMNS)]
    for row in range(2, 2 + COLLECTIVE_ROWS):
        cells += [{"r": row, "c": 0, "v": row % 16 + 1}, {"r": row, "c": 1, "v": "0"},
                  {"r": row, "c": 2, "v": row % 48 + 1},
                  {"r": row, "c": 3 + row % (COLLECTIVE_COLUMNS - 3), "v": "x"}]
    # Two-cell areas in the sheet's last two columns, one per row.
    merged = [[row, row, COLLECTIVE_COLUMNS - 2, COLLECTIVE_COLUMNS - 1, ""]
              for row in range(2, 2 + COLLECTIVE_AREAS)] if areas else []
    return {"sheets": [{"name": "KVO_Collective", "cells": cells, "merged": merged}]}


def prepared_tree(description):
    tree = InstallTree()
    tree.install_programs(["Sheetmorph"])
    os.makedirs(os.path.join(tree.tmp, "impExcel"))
    for name in ("device.xml", "device1.xml", "device2.xml", "device3.xml"):
        shutil.copy(os.path.join(ROOT, "installation", "cfg", name), tree.cfg)
    subprocess.run(["/usr/bin/python3", MAKE_WORKBOOK, os.path.join(tree.tmp, "fileupload.tmp")],
                   input=json.dumps(description), text=True, check=True)
    return tree


def timed_run(tree):
    started = time.monotonic()
    result = subprocess.run([tree.program("Sheetmorph")], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    elapsed = time.monotonic() - started
    if result.stderr:  # a workbook that was not read would time nothing worth reporting
        raise SystemExit("Sheetmorph: " + result.stderr.strip())
    return elapsed


def main():
    full = signal_list(True)
    large = dict(full, sheets=full["sheets"] + [LARGE_SHEET])
    lists = {"empty": signal_list(False), "full": full, "large": large,
             "collective": collective_list(True), "collective, no areas": collective_list(False)}
    rounds = {name: COLLECTIVE_RUNS if name.startswith("collective") else RUNS for name in lists}
    trees = {}
    try:
        for name, description in lists.items():
            trees[name] = prepared_tree(description)
        times = {name: [] for name in lists}
        for round_ in range(RUNS):
            for name in lists:
                if round_ < rounds[name]:
                    times[name].append(timed_run(trees[name]))
        median = {name: statistics.median(runs) for name, runs in times.items()}
        objects = open(os.path.join(trees["full"].tmp, "impExcel", "device.xml"),
                       encoding="utf-8").read().count("<iecObjekt ")
        size = os.path.getsize(os.path.join(trees["large"].tmp, "fileupload.tmp")) / 1e6
        print("signal list without rows: %7.1f ms" % (median["empty"] * 1000))
        print("full signal list:         %7.1f ms  (%d server objects in device.xml)"
              % (median["full"] * 1000, objects))
        print("full list, large sheet:   %7.1f ms  (%.1f MB workbook)" % (median["large"] * 1000, size))
        size = os.path.getsize(os.path.join(trees["collective"].tmp, "fileupload.tmp")) / 1e6
        print("collective sheet, areas:  %7.1f ms  (%.1f MB workbook, %d merged areas)"
              % (median["collective"] * 1000, size, COLLECTIVE_AREAS))
        print("collective sheet alone:   %7.1f ms" % (median["collective, no areas"] * 1000))
        # Ratios of the runs of one round, which stand side by side in time.
        def ratio(a, b):
            return statistics.median(x / y for x, y in zip(times[a], times[b]))
        print("ratio full / empty:       %7.2f" % ratio("full", "empty"))
        print("ratio large / full:       %7.2f" % ratio("large", "full"))
        print("ratio areas / no areas:   %7.2f" % ratio("collective", "collective, no areas"))
    finally:
        for tree in trees.values():
            tree.cleanup()


if __name__ == "__main__":
    main()
