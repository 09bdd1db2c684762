"""Sheetmorph in an installation tree: it finds its files from its own path,
writes the version file, walks KVO/tmp/fileupload.tmp, reports validation
errors in excel_parse_err and always ends with 0 after "RetVal=..."."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import InstallTree  # noqa: E402

MAKE_WORKBOOK = os.path.join(ROOT, "sheetconvert", "workbook", "testing", "make_workbook.py")
WORKBOOKS = os.path.join(ROOT, "sheetconvert", "workbook", "tests", "data")
TEMPLATES = os.path.join(ROOT, "installation", "cfg")
# Debian's interpreter: it sees the python3-xlwt package.
DEBIAN_PYTHON = "/usr/bin/python3"


def cells(row, values):
    """{column: value} of one row as make_workbook.py cells."""
    return [{"r": row, "c": column, "v": value} for column, value in values.items()]


class Sheetmorph(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree()
        self.tree.install_programs(["Sheetmorph"])
        self.elsewhere = tempfile.mkdtemp(prefix="cwd_")

    def tearDown(self):
        self.tree.cleanup()
        shutil.rmtree(self.elsewhere, ignore_errors=True)

    def tmp(self, name):
        return os.path.join(self.tree.tmp, name)

    def read(self, name):
        with open(self.tmp(name), encoding="utf-8") as f:
            return f.read()

    def upload(self, sheets):
        subprocess.run([DEBIAN_PYTHON, MAKE_WORKBOOK, self.tmp("fileupload.tmp")],
                       input=json.dumps({"sheets": sheets}), text=True, check=True)

    def run_sheetmorph(self):
        # Run from another directory: the files come from the program's path.
        result = subprocess.run([self.tree.program("Sheetmorph")], cwd=self.elsewhere,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def signal_list(self, input_rows=(), relay_rows=()):
        inputs = cells(1, {3: "operation", 4: "client status link"})
        for row, values in enumerate(input_rows, start=2):
            inputs += cells(row, values)
        relays = cells(1, {3: "input"})
        for row, values in enumerate(relay_rows, start=2):
            relays += cells(row, values)
        collective = cells(1, {3: "E1", 4: "E2"}) + cells(2, {0: 1, 1: "0", 2: 4, 4: "x"})
        return [{"name": "KVO_Input", "cells": inputs},
                {"name": "KVO_Relay", "cells": relays},
                {"name": "Info", "cells": cells(0, {0: "signal list"})},
                {"name": "KVO_Collective", "cells": collective}]

    def test_a_clean_list_leaves_no_error_file(self):
        for name in ("device.xml", "device1.xml"):
            shutil.copy(os.path.join(TEMPLATES, name), self.tree.cfg)
        os.makedirs(self.tmp("impExcel"), exist_ok=True)
        self.upload(self.signal_list(input_rows=[{1: "0", 2: 1, 3: "x", 4: "#2"}],
                                     relay_rows=[{1: "1", 2: 2, 3: "S1"}]))
        result = self.run_sheetmorph()
        self.assertEqual(result.stdout,
                         "Spalte: 4\nCliTyp: 5 Spalte: 4\n"
                         "Relais Tabelle: \nRelais Spalte: 1\n"
                         "Sammel Tabelle: \nRetVal=0")
        self.assertEqual(result.stderr, "")
        self.assertEqual(self.read("ExcelXMLVersion"), "Version v3.2.0")
        self.assertFalse(os.path.exists(self.tmp("excel_parse_err")))
        self.assertEqual(len(self.read("excelParse.log").splitlines()), 4)
        self.assertTrue(os.path.exists(self.tmp("xml_creat_log.tmp")))
        self.assertEqual(sorted(os.listdir(self.tmp("impExcel"))), ["device.xml", "device1.xml"])
        self.assertEqual(os.listdir(self.elsewhere), [])

    def test_texts_of_the_workbook_reach_the_logs_escaped(self):
        # A signal name of the upload that carries escape and control bytes:
        # the merge log writes them as \xNN, within its line.
        shutil.copy(os.path.join(TEMPLATES, "device.xml"), self.tree.cfg)
        os.makedirs(self.tmp("impExcel"), exist_ok=True)
        name = "Pump\x1b[31m\x07\rFAKE\\"
        sheets = self.signal_list()
        sheets[0]["cells"] = cells(1, {3: "signal\nname1"}) + cells(2, {1: "0", 2: 1, 3: name})
        self.upload(sheets)
        self.run_sheetmorph()
        with open(self.tmp("xml_creat_log.tmp"), encoding="latin-1", newline="") as f:
            merge_log = f.read()
        self.assertIn("= Pump\\x1b[31m\\x07\\x0dFAKE\\x5c \n", merge_log)
        self.assertEqual([c for c in merge_log if (ord(c) < 0x20 and c != "\n") or ord(c) == 0x7f], [])

    def test_validation_errors_go_to_the_error_file(self):
        self.upload(self.signal_list(
            input_rows=[{1: "0", 2: 1, 3: "y"}, {1: "5", 2: 2}, {1: "0", 2: 3, 4: "12"}],
            relay_rows=[{1: "0", 2: 1, 3: "41"}]))
        result = self.run_sheetmorph()
        self.assertTrue(result.stdout.endswith("RetVal=0"), result.stdout)
        self.assertEqual(self.read("excel_parse_err"),
                         "Row: 4 column: device number reason: range failure\n"
                         "Row: 3 column: operation reason: wrong character\n"  # ends its column
                         "Row: 4 column: device number reason: range failure\n"
                         "Row: 5 column: client status link reason: wrong character\n"
                         "Row: 3 column: relay input reason: range failure\n")

    def test_an_upload_that_is_no_workbook(self):
        for content in (None, b"PK\x03\x04 not a legacy workbook"):
            if content is None:
                if os.path.exists(self.tmp("fileupload.tmp")):
                    os.remove(self.tmp("fileupload.tmp"))
            else:
                with open(self.tmp("fileupload.tmp"), "wb") as f:
                    f.write(content)
            result = self.run_sheetmorph()
            self.assertEqual(result.stdout, "RetVal=0")
            self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
            self.assertIn("fileupload.tmp", result.stderr)
            self.assertEqual(self.read("excel_parse_err"), "")

    def outcome(self, upload):
        """What Sheetmorph gives for the workbook `upload()` writes: its
        standard output and streams, the device files and excel_parse_err."""
        for name in ("device.xml", "device1.xml", "device2.xml", "device3.xml"):
            shutil.copy(os.path.join(TEMPLATES, name), self.tree.cfg)
        os.makedirs(self.tmp("impExcel"), exist_ok=True)
        for name in os.listdir(self.tmp("impExcel")):
            os.remove(os.path.join(self.tmp("impExcel"), name))
        upload()
        result = self.run_sheetmorph()
        files = {}
        for name in sorted(os.listdir(self.tmp("impExcel"))) + ["excel_parse_err"]:
            path = os.path.join(self.tmp("impExcel"), name)
            if not os.path.exists(path):
                path = self.tmp(name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    files[name] = f.read()
        return result.stdout, result.stderr, files

    def assert_same_outcome(self, with_empty_texts, left_empty, files):
        """The workbook with empty texts gives what it gives with those
        cells left empty, byte for byte; `files`: the files both write."""
        outcomes = [self.outcome(with_empty_texts), self.outcome(left_empty)]
        self.assertEqual(outcomes[0][1], "")
        self.assertEqual(sorted(outcomes[1][2]), files)
        self.assertEqual(outcomes[0], outcomes[1])

    def test_empty_texts_of_an_office_suite_are_empty_cells(self):
        """The same list saved with empty texts and with those cells left
        empty gives the same files, byte for byte."""
        def saved(name):
            return lambda: shutil.copy(os.path.join(WORKBOOKS, name), self.tmp("fileupload.tmp"))
        self.assert_same_outcome(saved("signal-list-with-empty-texts.xls"),
                                 saved("signal-list-without-empty-texts.xls"),
                                 ["device.xml", "device1.xml", "device2.xml", "device3.xml",
                                  "excel_parse_err"])

    def test_an_empty_text_over_two_rows_is_a_header_left_empty(self):
        """A header cell at the top left of an area merged over two rows
        that holds the empty text is passed over, as the same cell left
        empty: the walk goes on to the later columns and sheets."""
        def upload(empty_text):
            sheets = self.signal_list(input_rows=[{1: "0", 2: 1, 3: "x", 4: "1", 6: "x"}],
                                      relay_rows=[{1: "1", 2: 2, 3: "S1"}])
            sheets[0]["merged"] = [[1, 2, 5, 5, None]]
            sheets[0]["cells"] += cells(1, {6: "activ"})
            if empty_text:
                sheets[0]["cells"].append({"r": 1, "c": 5, "emptyText": True})
            return lambda: self.upload(sheets)
        self.assert_same_outcome(upload(True), upload(False), ["device.xml", "device1.xml"])
        self.assertEqual(self.read("excelParse.log").count("\n"), 4)

    def test_texts_count_for_the_size_of_a_sheet_without_dimensions(self):
        """A sheet without a dimensions record whose last row and column
        hold texts only, and an empty text that makes the scan read the
        texts: the same as without the empty text, the last row (a whole
        input and its signal name) and column (its header) kept."""
        def upload(empty_text):
            inputs = cells(1, {3: "signal\nname1", 6: "operation", 8: "activ"})
            inputs += cells(2, {1: "0", 2: "1", 3: "Pumpe", 6: "x"})
            inputs += cells(3, {1: "0", 2: "2", 3: "Lüfter", 8: "x"})
            if empty_text:
                inputs.append({"r": 2, "c": 4, "emptyText": True})
            sheets = [{"name": "KVO_Input", "noDimensions": True, "cells": inputs}]
            return lambda: self.upload(sheets)
        self.assert_same_outcome(upload(True), upload(False), ["device.xml"])
        device = self.read(os.path.join("impExcel", "device.xml"))
        self.assertIn("Lüfter", device)
        self.assertEqual(self.read("excelParse.log"), 'sheet 1 "KVO_Input": rows 4, columns 9\n')

    def test_a_workbook_past_the_cell_bound_is_refused(self):
        """A few cells past the 2^21 that reading admits: one line that names
        the bound, and nothing merged."""
        shutil.copy(os.path.join(TEMPLATES, "device.xml"), self.tree.cfg)
        os.makedirs(self.tmp("impExcel"), exist_ok=True)
        sheets = self.signal_list(input_rows=[{1: "0", 2: 1, 3: "x"}])
        # The bound itself; the signal list's cells go past it.
        sheets.append({"name": "Archiv", "fill": {"rows": 65536, "columns": 32, "texts": 50}})
        self.upload(sheets)
        result = self.run_sheetmorph()
        self.assertEqual(result.stdout, "RetVal=0")
        self.assertEqual(result.stderr.splitlines(),
                         ["Sheetmorph: cannot open the workbook " + self.tmp("fileupload.tmp")
                          + ": workbook holds more than 2097152 cells"])
        self.assertEqual(os.listdir(self.tmp("impExcel")), [])

    def test_a_header_spanning_rows_ends_the_walk(self):
        sheets = self.signal_list(input_rows=[{1: "0", 2: 1, 3: "x"}])
        sheets[0]["merged"] = [[1, 2, 5, 5, "operation"]]
        self.upload(sheets)
        result = self.run_sheetmorph()
        self.assertEqual(result.stdout, "Spalte: 4\nCliTyp: 5 Spalte: 4\n5,1: rowspan=2RetVal=0")

    def test_without_a_tmp_directory(self):
        shutil.rmtree(self.tree.tmp)
        result = self.run_sheetmorph()
        self.assertEqual(result.stdout, "RetVal=0")
        self.assertIn("ExcelXMLVersion", result.stderr)
        self.assertIn("excelParse.log", result.stderr)


if __name__ == "__main__":
    unittest.main()
