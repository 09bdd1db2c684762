"""Writes a legacy spreadsheet workbook described by JSON on standard input.

    /usr/bin/python3 make_workbook.py OUT.xls < description.json

Run by Debian's own interpreter, which sees the python3-xlwt package. The
description:

    {"dateMode1904": false,
     "sheets": [{"name": "KVO_Input",
                 "hiddenColumns": [6],
                 "merged": [[firstRow, lastRow, firstColumn, lastColumn, "text"]],
                 "cells": [{"r": 2, "c": 1, "v": "0"},          # text, number or boolean
                           {"r": 2, "c": 2, "v": 2.5, "format": "hh:mm:ss"},  # number format
                           {"r": 3, "c": 1, "blank": true},     # formatted blank
                           {"r": 3, "c": 7, "emptyText": true}, # "" as a shared text
                           {"r": 3, "c": 2, "formula": "1+2"},  # no cached result
                           {"r": 3, "c": 3, "formula": "1+2", "result": 3},
                           {"r": 3, "c": 4, "formula": "A1", "result": "text"},
                           {"r": 3, "c": 5, "formula": "1>0", "result": true},
                           {"r": 3, "c": 6, "formula": "1/0", "result": {"error": 7}},
                           {"r": 4, "c": 2, "date": "2020-01-02"},
                           {"r": 4, "c": 3, "datetime": "2020-01-02 03:04:05"},
                           {"r": 4, "c": 4, "time": "06:00:00"}]}]}

A merged area whose text is null merges the cells as they are, writing nothing
at its top-left cell. "noDimensions": true leaves out the sheet's dimensions
record, as some writers do.

A sheet's "fill": {"row": 2, "rows": 1000, "columns": 30, "texts": 5000,
"prefix": "Signal "} writes rows x columns text cells from that row on, row by
row; cell i holds prefix + str(i % texts), so that the workbook's string table
holds exactly min(texts, rows x columns) different texts. Large workbooks are
quicker to describe that way.
"""
import datetime
import json
import struct
import sys

import xlwt


class CachedFormulaCell:
    """A formula cell that carries a cached result, as a spreadsheet program
    writes it after calculating (xlwt itself writes none): the result in the
    formula record, a text result in a string record after it."""

    def __init__(self, cell, result):
        self.cell = cell
        self.result = result

    def get_biff_data(self):
        data = bytearray(self.cell.get_biff_data())
        result = self.result
        text = None
        if isinstance(result, bool):
            packed = struct.pack("<BBBBBBH", 1, 0, int(result), 0, 0, 0, 0xFFFF)
        elif isinstance(result, (int, float)):
            packed = struct.pack("<d", float(result))
        elif isinstance(result, dict):
            packed = struct.pack("<BBBBBBH", 2, 0, result["error"], 0, 0, 0, 0xFFFF)
        else:
            packed = struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF)
            text = result
        data[4 + 6:4 + 14] = packed
        if text is not None:
            encoded = text.encode("utf-16-le")
            body = struct.pack("<HB", len(encoded) // 2, 1) + encoded
            data += struct.pack("<HH", 0x0207, len(body)) + body
        return bytes(data)


def write_cell(sheet, cell):
    row, column = cell["r"], cell["c"]
    if cell.get("blank"):
        sheet.write(row, column, "", xlwt.easyxf("font: bold on"))
    elif cell.get("emptyText"):
        # As an office suite stores a cell holding "": a shared text of
        # length 0 (xlwt's write() would make it a blank cell).
        sheet.row(row).set_cell_text(column, "")
    elif "formula" in cell:
        sheet.write(row, column, xlwt.Formula(cell["formula"]))
        if "result" in cell:
            cells = sheet.row(row)._Row__cells
            cells[column] = CachedFormulaCell(cells[column], cell["result"])
    elif "date" in cell:
        value = datetime.datetime.strptime(cell["date"], "%Y-%m-%d").date()
        sheet.write(row, column, value, xlwt.easyxf(num_format_str="YYYY-MM-DD"))
    elif "datetime" in cell:
        value = datetime.datetime.strptime(cell["datetime"], "%Y-%m-%d %H:%M:%S")
        sheet.write(row, column, value, xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS"))
    elif "time" in cell:
        value = datetime.datetime.strptime(cell["time"], "%H:%M:%S").time()
        sheet.write(row, column, value, xlwt.easyxf(num_format_str="HH:MM:SS"))
    elif "format" in cell:
        sheet.write(row, column, cell["v"], xlwt.easyxf(num_format_str=cell["format"]))
    else:
        sheet.write(row, column, cell["v"])


def fill(sheet, description):
    texts, prefix, columns = description["texts"], description.get("prefix", ""), description["columns"]
    first = description.get("row", 0)
    for index in range(description["rows"]):
        row = sheet.row(first + index)
        for column in range(columns):
            row.set_cell_text(column, prefix + str((index * columns + column) % texts))


def main():
    description = json.load(sys.stdin)
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = bool(description.get("dateMode1904"))
    for entry in description["sheets"]:
        sheet = book.add_sheet(entry["name"], cell_overwrite_ok=True)
        for column in entry.get("hiddenColumns", []):
            sheet.col(column).hidden = True
        if entry.get("noDimensions"):
            sheet._Worksheet__dimensions_rec = lambda: b""
        for first_row, last_row, first_column, last_column, text in entry.get("merged", []):
            if text is None:
                sheet.merge(first_row, last_row, first_column, last_column)
            else:
                sheet.write_merge(first_row, last_row, first_column, last_column, text)
        if "fill" in entry:
            fill(sheet, entry["fill"])
        for cell in entry.get("cells", []):
            write_cell(sheet, cell)
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
