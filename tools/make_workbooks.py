#!/usr/bin/env python3
"""Writes the workbooks that the host tests and the demo read, with Gnumeric's
ssconvert (Debian's gnumeric package), so that they come from another
spreadsheet program. Run once by hand; the build never runs it.

    python3 tools/make_workbooks.py

Each workbook is first written as a Gnumeric XML file from CSV sheets (kedo's
CSV: quoted fields, an unquoted formula running to the first comma outside its
parentheses), then converted by ssconvert:

    tests/data/worksheet_formulas.{xlsx,ods}  from tests/data/worksheet_formulas.csv
    tests/data/options.{xlsx,ods}             from examples/options.csv
    tests/data/two_sheets.{xlsx,ods}          sheets Main and Rates from
                                              tests/data/two_sheets_{main,rates}.csv
    examples/suite.xlsx                       a sheet per add-in: its example
                                              worksheet and the rows of
                                              examples/suite/<name>.csv
"""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def split_csv(text):
    """Rows of fields as kedo reads them."""
    rows = []
    for line in text.splitlines():
        fields, i, n = [], 0, len(line)
        while True:
            if i < n and line[i] == '"':
                i += 1
                field = ""
                while i < n:
                    if line[i] == '"':
                        if i + 1 < n and line[i + 1] == '"':
                            field += '"'
                            i += 2
                            continue
                        i += 1
                        break
                    field += line[i]
                    i += 1
                while i < n and line[i] != ",":
                    field += line[i]
                    i += 1
            elif i < n and line[i] == "=":
                start, depth, in_text = i, 0, False
                while i < n:
                    c = line[i]
                    if in_text:
                        in_text = c != '"'
                    elif c == '"':
                        in_text = True
                    elif c == "(":
                        depth += 1
                    elif c == ")":
                        depth -= 1
                    elif c == "," and depth <= 0:
                        break
                    i += 1
                field = line[start:i].strip()
            else:
                start = i
                while i < n and line[i] != ",":
                    i += 1
                field = line[start:i].strip()
            fields.append(field)
            if i < n and line[i] == ",":
                i += 1
                continue
            break
        rows.append(fields)
    return rows


def cell_xml(row, col, field):
    if field == "":
        return ""
    if field.startswith("="):
        return f'<gnm:Cell Row="{row}" Col="{col}">{escape(field)}</gnm:Cell>'
    try:
        float(field)
        return f'<gnm:Cell Row="{row}" Col="{col}" ValueType="40">{escape(field)}</gnm:Cell>'
    except ValueError:
        return f'<gnm:Cell Row="{row}" Col="{col}" ValueType="60">{escape(field)}</gnm:Cell>'


def gnumeric_xml(sheets):
    """sheets: [(name, rows of fields)]"""
    names = "".join(f"<gnm:SheetName>{escape(n)}</gnm:SheetName>" for n, _ in sheets)
    body = []
    for name, rows in sheets:
        cells = "".join(cell_xml(r, c, f) for r, row in enumerate(rows) for c, f in enumerate(row))
        width = max((len(r) for r in rows), default=1)
        body.append(f"<gnm:Sheet><gnm:Name>{escape(name)}</gnm:Name><gnm:MaxCol>{width}</gnm:MaxCol>"
                    f"<gnm:MaxRow>{len(rows)}</gnm:MaxRow><gnm:Cells>{cells}</gnm:Cells></gnm:Sheet>")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
            f"<gnm:SheetNameIndex>{names}</gnm:SheetNameIndex><gnm:Sheets>{''.join(body)}</gnm:Sheets>"
            "</gnm:Workbook>\n")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return split_csv(f.read())


def convert(sheets, outputs):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "book.gnumeric")
        with open(source, "w", encoding="utf-8") as f:
            f.write(gnumeric_xml(sheets))
        for out in outputs:
            subprocess.run(["ssconvert", source, os.path.join(ROOT, out)], check=True,
                           stdout=subprocess.DEVNULL)
            print("wrote", out)


def main():
    if subprocess.run(["which", "ssconvert"], stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("ssconvert not found: apt-get install gnumeric")
    convert([("Formulas", read("tests/data/worksheet_formulas.csv"))],
            ["tests/data/worksheet_formulas.xlsx", "tests/data/worksheet_formulas.ods"])
    convert([("Options", read("examples/options.csv"))], ["tests/data/options.xlsx", "tests/data/options.ods"])
    convert([("Main", read("tests/data/two_sheets_main.csv")), ("Rates", read("tests/data/two_sheets_rates.csv"))],
            ["tests/data/two_sheets.xlsx", "tests/data/two_sheets.ods"])
    suite = []
    # The extra rows go below the example, after a blank row; on the swap
    # sheet, whose cash flows fill the rows below, they go right of its tenor
    # ladder, from H18.
    for name, base in [("Options", "options"), ("Interpolation", "interpolation"), ("Swaps", "swap_dates"),
                       ("Convertibles", "convertible"), ("Exotics", "exotics"), ("GARCH", "garch_pricing")]:
        rows = read(f"examples/{base}.csv")
        extra = read(f"examples/suite/{base}.csv")
        if base == "swap_dates":
            for i, fields in enumerate(extra):
                row = rows[17 + i]
                while row and row[-1] == "":
                    row.pop()
                if len(row) > 7:
                    sys.exit(f"swap_dates.csv row {18 + i} reaches column H")
                row.extend([""] * (7 - len(row)))
                row.extend(fields)
        else:
            rows += [[]] + extra
        suite.append((name, rows))
    convert(suite, ["examples/suite.xlsx"])


if __name__ == "__main__":
    main()
