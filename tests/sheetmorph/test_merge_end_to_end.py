"""Sheetmorph end to end: a signal list written by python3-xlwt, the
installation's device templates, the real program in a temporary
installation tree, and the merged files in KVO/tmp/impExcel compared with the
templates changed by hand where the signal list says so."""
import json
import os
import shutil
import stat
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from installtree import InstallTree  # noqa: E402

MAKE_WORKBOOK = os.path.join(ROOT, "sheetconvert", "workbook", "testing", "make_workbook.py")
TEMPLATES = os.path.join(ROOT, "installation", "cfg")
DEVICE_FILES = ("device.xml", "device1.xml", "device2.xml", "device3.xml")


def sheet(name, headers, rows, first_column=3):
    """A sheet: headers in row index 1 from `first_column`, then data rows
    of (column B, column C, {column: cell}) from row index 2."""
    def cell(r, c, value):
        return dict({"r": r, "c": c}, **(value if isinstance(value, dict) else {"v": value}))

    cells = [cell(1, first_column + i, h) for i, h in enumerate(headers)]
    for r, (device, number, values) in enumerate(rows, start=2):
        cells.append(cell(r, 1, device))
        cells.append(cell(r, 2, number))
        cells.extend(cell(r, c, value) for c, value in values.items())
    return {"name": name, "cells": cells}


INPUT_HEADERS = [
    "signal\nname1", "signal\nname2", "operation", "debounce\ntime", "response\ndelay",
    "edge\nrising", "edge\nfalling", "deflutter\nnumber", "deflutter\ntime", "collective\nreport2",
    "horn\nlocked", "display", "activ",
    "undelayed\nASDU", "undelayed\nIOA", "undelayed\nIEC_Typ", "undelayed\nLink1",
    "undelayed\nLink3", "undelayed\nblocked",
    "client\nundelayed\nASDU", "client undelayed link (1 to 32)",
]
COL = {h: 3 + i for i, h in enumerate(INPUT_HEADERS)}

SIGNAL_LIST = {"sheets": [
    # The collective sheet first: the order of the sheets does not matter.
    sheet("KVO_Collective", ["E1", "E2", "E3"], [
        ("0", 5, {0: 3, 3: "x", 5: "X"}),          # logic object 3: input 5, ordinals 1 and 3
    ]),
    sheet("KVO_Input", INPUT_HEADERS, [
        ("0", 1, {COL["signal\nname1"]: "Pumpe & Motor <1>", COL["signal\nname2"]: "Störung &x;",
                  COL["operation"]: "x", COL["debounce\ntime"]: 1000, COL["response\ndelay"]: "45",
                  COL["edge\nrising"]: "x", COL["edge\nfalling"]: "x", COL["deflutter\nnumber"]: 5,
                  COL["deflutter\ntime"]: 100, COL["collective\nreport2"]: "x",
                  COL["horn\nlocked"]: "x", COL["display"]: "x", COL["activ"]: "x",
                  COL["undelayed\nASDU"]: "1-2", COL["undelayed\nIOA"]: "1-2-3",
                  COL["undelayed\nIEC_Typ"]: 30, COL["undelayed\nLink1"]: "x",
                  COL["undelayed\nLink3"]: "x", COL["undelayed\nblocked"]: "x",
                  COL["client\nundelayed\nASDU"]: 7,
                  COL["client undelayed link (1 to 32)"]: "1 0 1"}),
        ("2", 3, {COL["signal\nname1"]: "Lüfter", COL["response\ndelay"]: "0.5",
                  COL["debounce\ntime"]: 0, COL["deflutter\nnumber"]: 0, COL["deflutter\ntime"]: 0,
                  COL["undelayed\nASDU"]: 9, COL["undelayed\nIOA"]: 70000}),
        # A formatted empty row drawn in advance is no row.
        ({"blank": True}, {"blank": True}, {}),
    ]),
    sheet("KVO_Relay", ["input", "active", "pulse\nlength", "relay set\nASDU"], [
        ("0", 1, {3: "S2", 4: "x", 5: 250, 6: 3}),
    ]),
]}


def canonical(element):
    return ET.canonicalize(ET.tostring(element, encoding="unicode"), strip_text=True)


class MergeEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree()
        self.addCleanup(self.tree.cleanup)
        self.tree.install_programs(["Sheetmorph"])
        os.makedirs(os.path.join(self.tree.tmp, "impExcel"))
        for name in DEVICE_FILES:
            shutil.copy(os.path.join(TEMPLATES, name), self.tree.cfg)

    def run_sheetmorph(self, description):
        upload = os.path.join(self.tree.tmp, "fileupload.tmp")
        subprocess.run(["/usr/bin/python3", MAKE_WORKBOOK, upload], input=json.dumps(description),
                       text=True, check=True)
        return subprocess.run([self.tree.program("Sheetmorph")], capture_output=True, text=True,
                              cwd="/", timeout=60)

    def merged(self, name):
        return ET.parse(os.path.join(self.tree.tmp, "impExcel", name)).getroot()

    def template(self, name):
        return ET.parse(os.path.join(TEMPLATES, name)).getroot()

    def test_signal_list_into_the_device_files(self):
        result = self.run_sheetmorph(SIGNAL_LIST)
        self.assertTrue(result.stdout.endswith("RetVal=0"), result.stdout)
        self.assertEqual(result.stderr, "")
        self.assertFalse(os.path.exists(os.path.join(self.tree.tmp, "excel_parse_err")))
        written = sorted(os.listdir(os.path.join(self.tree.tmp, "impExcel")))
        self.assertEqual(written, ["device.xml", "device2.xml"])
        for name in written:  # configuration: no more open than the database
            mode = stat.S_IMODE(os.stat(os.path.join(self.tree.tmp, "impExcel", name)).st_mode)
            self.assertEqual(mode & ~0o640, 0, name)
        with open(os.path.join(self.tree.tmp, "impExcel", "device2.xml"), "rb") as f:
            raw = f.read()
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""), "every line ends with CR LF")

        # Device 0: the template with exactly the signal list's values.
        expected = self.template("device.xml")
        report = expected.find(".//report[@reportId='1']")
        for path, value in [
                ("labelname[@labelnameId='1']", "Pumpe & Motor <1>"),
                ("labelname[@labelnameId='2']", "Störung &x;"),
                ("reporting-type", "1"), ("debounce/time", "1000"), ("delay/time", "32813"),
                ("delay/edge", "3"), ("deflutter/time", "100"), ("deflutter/count", "5"),
                ("sequenceActivation[@sequenceActivationId='1']", "0"),
                ("sequenceActivation[@sequenceActivationId='2']", "1"),
                ("sequenceActivation[@sequenceActivationId='3']", "0"),
                ("hornActivation", "1"), ("inout", "2"), ("report-active", "1")]:
            report.find(path).text = value
        # Columns seen for input 1 reach no other report.
        relay = expected.find(".//relais[@relaisId='1']")
        for path, value in [("input", "42"), ("active", "1"), ("wipedelay", "250")]:
            relay.find(path).text = value
        expected.find(".//logicObj[@logicObjId='3']").text = "5|1|3"
        protocol = expected.find("protocols/protocol[@type='IEC101-104']")
        server = protocol.find("iecObjekt[@id='0']")
        client = protocol.find("clientIecObjekt[@id='1000000']")

        def new_object(template, ident, number, channel_type, values):
            element = ET.fromstring(ET.tostring(template))
            element.tail = None
            element.set("id", str(ident))
            element.set("channelNr", str(number))
            element.set("channelTyp", str(channel_type))
            for child, value in values.items():
                element.find(child).text = value
            protocol.append(element)

        new_object(server, 1001, 1, 1, {"asdu": "258", "ioa": "66051", "type": "30",
                                        "linkUse": "5", "blocked": "15"})
        new_object(server, 1099, 99, 1, {"asdu": "9", "ioa": "70000", "type": "0",
                                         "linkUse": "0", "blocked": "0"})
        new_object(server, 25009, 9, 25, {"asdu": "3"})
        new_object(client, 1001001, 1, 1, {"asdu": "7", "ioa": "0", "type": "0",
                                           "linkUse": "5", "blocked": "0"})
        self.assertEqual(canonical(self.merged("device.xml")), canonical(expected))

        expected2 = self.template("device2.xml")
        report2 = expected2.find(".//report[@reportId='3']")
        for path, value in [("labelname[@labelnameId='1']", "Lüfter"),
                            ("labelname[@labelnameId='2']", ""), ("reporting-type", "0"),
                            ("debounce/time", "0"), ("delay/time", "500"), ("delay/edge", "0"),
                            ("deflutter/time", "0"), ("deflutter/count", "0"),
                            ("sequenceActivation[@sequenceActivationId='2']", "0"),
                            ("hornActivation", "0"), ("inout", "0"), ("report-active", "0")]:
            report2.find(path).text = value
        self.assertEqual(canonical(self.merged("device2.xml")), canonical(expected2))

    def test_templates_that_are_not_merged(self):
        with open(os.path.join(self.tree.cfg, "device1.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<Config type="ZEL_2020"><AnnunciatorConfig/></Config>\n')
        os.remove(os.path.join(self.tree.cfg, "device.xml"))
        rows = [(device, 1, {3: "x"}) for device in ("0", "1", "3")]
        result = self.run_sheetmorph({"sheets": [sheet("KVO_Input", ["operation"], rows)]})
        self.assertTrue(result.stdout.endswith("RetVal=0"), result.stdout)
        self.assertEqual(result.stderr, "wrong parameter file DVQ_FW10.0 needed\n"
                                        "Document not parsed successfully. \n")
        self.assertEqual(os.listdir(os.path.join(self.tree.tmp, "impExcel")), ["device3.xml"])
        self.assertEqual(self.merged("device3.xml").find(".//report[@reportId='1']/reporting-type").text, "1")

    def test_merged_device_zero_again_as_template_keeps_its_objects(self):
        description = {"sheets": [sheet("KVO_Input", ["delayed\nASDU"], [("0", 2, {3: 4})])]}
        self.run_sheetmorph(description)
        shutil.copy(os.path.join(self.tree.tmp, "impExcel", "device.xml"), self.tree.cfg)
        description["sheets"][0]["cells"].append({"r": 2, "c": 3, "v": 6})
        self.run_sheetmorph(description)
        protocol = self.merged("device.xml").find("protocols/protocol[@type='IEC101-104']")
        objects = [o.get("id") for o in protocol.findall("iecObjekt")]
        self.assertEqual(objects, ["0", "2002"])
        self.assertEqual(protocol.find("iecObjekt[@id='2002']/asdu").text, "6")


if __name__ == "__main__":
    unittest.main()
