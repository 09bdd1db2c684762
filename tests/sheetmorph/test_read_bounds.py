"""Sheetmorph on uploads built to cost memory: whatever the upload, reading
it keeps Sheetmorph and the library's child within their 1 GiB each, and a
workbook past a bound of the reader is refused with one line that names it,
nothing merged. Sheetmorph runs under an address-space limit a little above
the bound (not in the sanitizer build, whose shadow memory alone is larger),
so that a structure past it ends the run instead of passing unnoticed."""
import json
import os
import resource
import shutil
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import InstallTree  # noqa: E402

MAKE_WORKBOOK = os.path.join(ROOT, "sheetconvert", "workbook", "testing", "make_workbook.py")
TEMPLATES = os.path.join(ROOT, "installation", "cfg")
DEBIAN_PYTHON = "/usr/bin/python3"
ADDRESS_SPACE = (1 << 30) + (256 << 20)


def cells(row, values):
    return [{"r": row, "c": column, "v": value} for column, value in values.items()]


# A signal list of one input, which merges into device.xml when read.
SIGNAL_LIST = {"name": "KVO_Input",
               "cells": cells(1, {3: "signal\nname1"}) + cells(2, {1: "0", 2: 1, 3: "Pumpe"})}


class ReadingWithinTheBound(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree()
        self.tree.install_programs(["Sheetmorph"])
        shutil.copy(os.path.join(TEMPLATES, "device.xml"), self.tree.cfg)
        os.makedirs(os.path.join(self.tree.tmp, "impExcel"))
        with open(self.tree.program("Sheetmorph"), "rb") as f:
            self.limited = b"libasan" not in f.read()

    def tearDown(self):
        self.tree.cleanup()

    def upload(self, sheets):
        path = os.path.join(self.tree.tmp, "fileupload.tmp")
        subprocess.run([DEBIAN_PYTHON, MAKE_WORKBOOK, path],
                       input=json.dumps({"sheets": sheets}), text=True, check=True)

    def run_sheetmorph(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
        result = subprocess.run([self.tree.program("Sheetmorph")], capture_output=True, text=True,
                                timeout=200, preexec_fn=limit if self.limited else None)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith("RetVal=0"), result.stdout)
        return result

    def merged(self):
        return os.listdir(os.path.join(self.tree.tmp, "impExcel"))

    def assert_refused(self, reason):
        result = self.run_sheetmorph()
        self.assertEqual(result.stderr.splitlines(),
                         ["Sheetmorph: cannot open the workbook "
                          + os.path.join(self.tree.tmp, "fileupload.tmp") + ": " + reason])
        self.assertEqual(self.merged(), [])

    def test_a_long_text_in_many_cells_is_kept_once(self):
        """16,000 cells on one text of 32,767 characters (98 KB in UTF-8,
        1.5 GB as a copy per cell) beside one empty text, which makes the
        reader read the texts itself: read, and merged."""
        archive = {"name": "Archiv", "fill": {"rows": 500, "columns": 32, "texts": 1,
                                              "prefix": "€" * 32766},
                   "cells": [{"r": 600, "c": 0, "emptyText": True}]}
        self.upload([SIGNAL_LIST, archive])
        result = self.run_sheetmorph()
        self.assertEqual(result.stderr, "")
        self.assertEqual(self.merged(), ["device.xml"])
        with open(os.path.join(self.tree.tmp, "excelParse.log"), encoding="utf-8") as f:
            self.assertIn('sheet 2 "Archiv": rows 601, columns 32\n', f.read())

    def test_sheet_entries_past_their_bound_are_refused(self):
        for sheets, refused in ((1024, False), (1025, True)):
            with self.subTest(sheets=sheets):
                for name in self.merged():
                    os.remove(os.path.join(self.tree.tmp, "impExcel", name))
                self.upload([SIGNAL_LIST] + [{"name": "S%d" % i} for i in range(1, sheets)])
                if refused:
                    self.assert_refused("workbook holds more than 1024 sheets")
                else:
                    self.assertEqual(self.run_sheetmorph().stderr, "")
                    self.assertEqual(self.merged(), ["device.xml"])

    def test_merged_areas_past_their_bound_are_refused_wherever_they_lie(self):
        """Areas of one cell each below the sheet's last row, which the
        sheet clips away: the records count."""
        for areas, refused in ((4096, False), (4097, True)):
            with self.subTest(areas=areas):
                for name in self.merged():
                    os.remove(os.path.join(self.tree.tmp, "impExcel", name))
                outside = [[100 + i, 100 + i, 0, 0, None] for i in range(areas)]
                self.upload([dict(SIGNAL_LIST, merged=outside)])
                if refused:
                    self.assert_refused('sheet "KVO_Input" holds more than 4096 merged areas')
                else:
                    self.assertEqual(self.run_sheetmorph().stderr, "")
                    self.assertEqual(self.merged(), ["device.xml"])


if __name__ == "__main__":
    unittest.main()
