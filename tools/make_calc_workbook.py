#!/usr/bin/python3
"""Writes a kedo CSV worksheet as a workbook LibreOffice and other spreadsheet
programs open (.xlsx, .ods): values as values, formulas with Calc's argument
separator, and each array result of a suite function as an array formula over
the cells that kedo's evaluation of the sheet fills with it.

usage: tools/make_calc_workbook.py IN.csv OUT.xlsx [--kedo build/bin/kedo]
(needs the Calc extension built: build/kedo.oxt)
"""

import argparse
import csv
import io
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "calc"))
sys.path.insert(0, os.path.join(ROOT, "python"))

import kedo  # noqa: E402
from office import DEFAULT_EXTENSION, column_name, private_office  # noqa: E402

CALL = re.compile(r"=\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(")


def grid(text):
    return [row for row in csv.reader(io.StringIO(text))]


def cell(rows, r, c):
    return rows[r][c] if r < len(rows) and c < len(rows[r]) else ""


def calc_formula(formula):
    """The formula with ';' between arguments (commas inside texts stay)."""
    out, quoted = [], False
    for ch in formula:
        if ch == '"':
            quoted = not quoted
        out.append(";" if ch == "," and not quoted else ch)
    return "".join(out)


def returns_array(formula):
    m = CALL.match(formula)
    if not m:
        return False
    try:
        return kedo.function(m.group(1)).info.type_text[0] == "K"
    except AttributeError:
        return False


def spill(source, result, r, c):
    """Rows and columns an array result at (r, c) fills in kedo's evaluation:
    the run of cells empty in the source and filled in the result."""
    width = 1
    while cell(source, r, c + width) == "" and cell(result, r, c + width) != "":
        width += 1
    height = 1
    while cell(source, r + height, c) == "" and cell(result, r + height, c) != "":
        height += 1
    return height, width


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def write_workbook(office, source_csv, kedo_csv, output):
    source, result = grid(source_csv), grid(kedo_csv)
    doc = office.new_sheet()
    try:
        sheet = doc.Sheets.getByIndex(0)
        for r, row in enumerate(source):
            for c, text in enumerate(row):
                if text == "":
                    continue
                target = sheet.getCellByPosition(c, r)
                if text.startswith("="):
                    formula = calc_formula(text)
                    if returns_array(text):
                        h, w = spill(source, result, r, c)
                        name = "%s%d:%s%d" % (column_name(c), r + 1, column_name(c + w - 1), r + h)
                        sheet.getCellRangeByName(name).setArrayFormula(formula)
                    else:
                        target.setFormula(formula)
                elif number(text) is not None:
                    target.setValue(number(text))
                else:
                    target.setString(text)
        doc.calculateAll()
        office.store(doc, output)
    finally:
        doc.close(True)


def main(argv):
    p = argparse.ArgumentParser(description="A kedo CSV worksheet as a workbook.")
    p.add_argument("source")
    p.add_argument("output")
    p.add_argument("--kedo", default=os.path.join(ROOT, "build", "bin", "kedo"))
    p.add_argument("--extension", default=DEFAULT_EXTENSION)
    a = p.parse_args(argv)
    with open(a.source, newline="") as f:
        source_csv = f.read()
    kedo_csv = subprocess.run([a.kedo, "sheet", a.source, "-o", "-"], check=False, capture_output=True,
                              text=True).stdout
    with private_office(a.extension) as office:
        write_workbook(office, source_csv, kedo_csv, a.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
