"""The Calc extension in a headless LibreOffice: the generated library against
the registration tables, every function from a cell against its direct call,
the example workbook against kedo, bad arguments, scripts/recalc and
scripts/calc-install. One office serves the session; the scripts start their
own."""

import csv
import io
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
from html import unescape

import numpy as np
import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "calc"))

import kedo  # noqa: E402
from office import Office, column_name  # noqa: E402

OXT = os.environ.get("KEDO_OXT", os.path.join(ROOT, "build", "kedo.oxt"))
KEDO_BIN = os.environ.get("KEDO_BIN", os.path.join(ROOT, "build", "bin", "kedo"))
EXAMPLE_CSV = os.path.join(ROOT, "examples", "calc.csv")
EXAMPLE_XLSX = os.path.join(ROOT, "examples", "calc.xlsx")

# Calc's error codes as a cell reports them.
VALUE_ERROR = 519  # #VALUE!
NUM_ERROR = 503  # #NUM!


@pytest.fixture(scope="session")
def office():
    profile = tempfile.mkdtemp(prefix="kedo-calc-test-")
    with Office(profile, timeout=600) as o:
        o.install(OXT)
        yield o


@pytest.fixture()
def sheet(office):
    doc = office.new_sheet()
    yield doc, doc.Sheets.getByIndex(0)
    doc.close(True)


def bits(x):
    return struct.pack("<d", x)


def basic_functions():
    """Name -> parameter count of every function in the extension's module."""
    with zipfile.ZipFile(OXT) as z:
        source = unescape(z.read("KedoCalc/Functions.xba").decode())
    out = {}
    for m in re.finditer(r"^Function (\w+)\((.*)\)$", source, re.M):
        params = [p for p in m.group(2).split(",") if p.strip()]
        out[m.group(1).upper()] = len(params)
    return out


# ---------------------------------------------------------------------------
# The library against the registration tables


def test_every_registered_function_is_in_the_library_with_its_arguments():
    library = basic_functions()
    library.pop("KEDO_LAST_ERROR")
    registered = {f.name.upper(): len(f.type_text) - 1 for f in kedo.functions()}
    assert set(registered) == set(library), "missing: %s, extra: %s" % (
        sorted(set(registered) - set(library)), sorted(set(library) - set(registered)))
    assert {n: library[n] for n in registered} == registered
    # Every add-in built is in it.
    assert {f.addin for f in kedo.functions()} >= {"KEDOOPT", "KEDOINT", "KEDOSWAP", "KEDOCONV", "KEDOEXOT",
                                                    "KEDGARCH"}


def test_the_installed_cell_functions_are_the_extensions_module(office):
    libs = office.smgr.createInstanceWithContext("com.sun.star.script.ApplicationScriptLibraryContainer",
                                                 office.ctx)
    libs.loadLibrary("KedoCalc")
    libs.loadLibrary("Standard")
    assert libs.getByName("Standard").getByName("KedoFunctions") == libs.getByName("KedoCalc").getByName(
        "Functions")


# ---------------------------------------------------------------------------
# Every function from a cell against its direct call

# A simple valid value per argument, by what the registered name says.
NAME_HINTS = (
    ("date", 45397.0), ("rate", 0.05), ("yield", 0.05), ("vol", 0.2), ("time", 1.0), ("expiry", 1.0),
    ("price", 100.0), ("strike", 100.0), ("spot", 100.0), ("underlying", 100.0), ("step", 50.0),
    ("number", 10.0), ("seed", 7.0),
)
ARRAY = [[1.0, 2.0], [3.0, 4.0]]


def simple_argument(letter, name):
    lower = name.lower()
    if letter == "C":
        return ""
    if letter == "K":
        return ARRAY
    if letter in "IJ":
        return 1
    for hint, value in NAME_HINTS:
        if hint in lower:
            return value
    return 1.0


# The settings are process-wide: their calls keep the defaults, so that the
# other tests in this office see the suite as it loads.
SETTINGS = {"QPR_SETOPTSTEP": [42], "QPR_VOL_TOL": [0.5], "QXR_VOL_TOL": [0.5]}


# Documented calls (the README, the example worksheets) for the families that
# need more than simple values; None is an omitted argument, an empty cell in
# Calc.
_DATED = [0.05, 100, 100, 0.2, 1, 0, 0, 1, None, None, None, 0, -500, 0, 0, 0, 0]
_EXOTIC = [0.05, 100, 100, 0.2, 1, 0.01, 1, 1, [[-1, 0, 0, 0, 7, 0, 0, 0]], 200, 0, None, None]
_CONVERTIBLE = ["PTmH", 45397, 0.1, 0.1, 40, None, 0.05, 2, 1, 2, 4, 47133, 100, 4, None, 45, 2]
EXAMPLES = {
    "QPR_IMPLIEDVOL": [0.05, 100, 100, 10.45, 1, 0, 1, 0, 0],
    "QXR_CALC_ALL": _EXOTIC + [1, 0, 0, 0, 0],
    "QXR_PRICE": _EXOTIC + [1, 0, 0, 0, 0],
    "QVR_CONVERTIBLE_OPTION": _CONVERTIBLE + [0.3, 0.01, 1, 0, 0, 0, 30, None, None],
    "QVR_IMPLIEDVOL": _CONVERTIBLE[1:] + [120, 0.01, 1, 0, 0, 0, 30, None, None, 0.0001, 0.2],
}


def simple_call(info):
    name = info.name.upper()
    arity = len(info.type_text) - 1
    if name in SETTINGS:
        return SETTINGS[name]
    if name in EXAMPLES:
        return EXAMPLES[name]
    if name.startswith("QPR_X") and arity == len(_DATED):
        return _DATED
    if name.startswith("QXR_CALC_") and arity == len(_EXOTIC):
        return _EXOTIC
    return [simple_argument(letter, name) for letter, name in zip(info.type_text[1:], info.arguments)]


def formula_argument(value):
    if value is None:
        return "$Z$10"  # empty
    if isinstance(value, str):
        return '"%s"' % value
    if isinstance(value, list):
        if value == ARRAY:
            return "$Z$1:$AA$2"  # written once per sheet
        return "{%s}" % "|".join(";".join(repr(x) for x in row) for row in value)
    return repr(value)


def check_cell(cell, expected, where):
    if isinstance(expected, str):
        assert cell.getError() == 0 and cell.getString() == expected, where
    elif math.isinf(expected) and expected < 0:
        assert cell.getError() == NUM_ERROR, where
    else:
        expected = float(expected)
        assert cell.getError() == 0, "%s: Calc error %d" % (where, cell.getError())
        assert bits(cell.getValue()) == bits(expected), "%s: %r != %r" % (where, cell.getValue(), expected)


def test_every_function_from_a_cell_gives_the_direct_call(sheet):
    doc, sh = sheet
    for r, row in enumerate(ARRAY):
        for c, x in enumerate(row):
            sh.getCellByPosition(25 + c, r).setValue(x)
    # Each function is called directly, then from its row of the sheet, all in
    # one recalculation. The stores a few functions fill live in each process
    # apart; both make the same calls in row order, as Calc recalculates cells
    # that do not depend on each other.
    expected = []
    row = 0
    for info in kedo.functions():
        args = simple_call(info)
        direct = kedo.call(info.name, *args)
        formula = "=%s(%s)" % (info.name, ";".join(formula_argument(a) for a in args))
        target = sh.getCellByPosition(0, row)
        if isinstance(direct, np.ndarray) and direct.size:
            h, w = direct.shape
            sh.getCellRangeByName("A%d:%s%d" % (row + 1, column_name(w - 1), row + h)).setArrayFormula(formula)
        else:
            target.setFormula(formula)
        expected.append((row, info.name, direct))
        row += direct.shape[0] if isinstance(direct, np.ndarray) and direct.size else 1
    doc.calculateAll()
    mismatches = []
    for row, name, direct in expected:
        try:
            if isinstance(direct, np.ndarray):
                if direct.size == 0:
                    assert sh.getCellByPosition(0, row).getError() == VALUE_ERROR, name
                for (i, j), x in np.ndenumerate(direct):
                    check_cell(sh.getCellByPosition(j, row + i), float(x), "%s[%d,%d]" % (name, i, j))
            else:
                check_cell(sh.getCellByPosition(0, row), direct, name)
        except AssertionError as e:
            mismatches.append(str(e))
    assert not mismatches, "\n".join(mismatches)


# ---------------------------------------------------------------------------
# The example workbook against kedo's evaluation of the same sheet

CALL = re.compile(r"^=\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(")


def kedo_grid(path):
    out = subprocess.run([KEDO_BIN, "sheet", path, "-o", "-"], capture_output=True, text=True, errors="replace")
    if out.returncode not in (0, 1) or not out.stdout:
        return None
    return list(csv.reader(io.StringIO(out.stdout)))


def source_grid():
    with open(EXAMPLE_CSV, newline="") as f:
        return list(csv.reader(f))


def at(grid, r, c):
    return grid[r][c] if r < len(grid) and c < len(grid[r]) else ""


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def suite_cells(source, result):
    """(row, column) of every cell that holds a suite function's result: the
    formula cells that call one, and the cells their arrays fill."""
    cells = set()
    for r, row in enumerate(source):
        for c, text in enumerate(row):
            m = CALL.match(text)
            if not m:
                continue
            try:
                kedo.function(m.group(1))
            except AttributeError:
                continue
            cells.add((r, c))
            for dc in range(1, 64):
                if at(source, r, c + dc) or not at(result, r, c + dc):
                    break
                cells.add((r, c + dc))
            for dr in range(1, 64):
                if at(source, r + dr, c) or not at(result, r + dr, c):
                    break
                cells.add((r + dr, c))
    return cells


def calc_values(office, path):
    doc = office.open(path)
    try:
        doc.calculateAll()
        sh = doc.Sheets.getByIndex(0)
        used = sh.createCursor()
        used.gotoEndOfUsedArea(False)
        rows, columns = used.RangeAddress.EndRow + 1, used.RangeAddress.EndColumn + 1
        grid = {}
        for r in range(rows):
            for c in range(columns):
                cell = sh.getCellByPosition(c, r)
                grid[(r, c)] = (cell.getError(), cell.getValue(), cell.getString(), cell.getType().value)
        return grid
    finally:
        doc.close(True)


def close15(a, b):
    """Equal to the 15 significant digits Calc shows and writes as text."""
    return math.isclose(a, b, rel_tol=1e-14, abs_tol=1e-300)


def expected_values(result, source):
    """(row, column) -> (kedo's value: float or text, whether it is a suite
    function's result)."""
    suite = suite_cells(source, result)
    out = {}
    for r in range(max(len(result), len(source))):
        for c in range(max(len(at_row(result, r)), len(at_row(source, r)))):
            text = at(result, r, c)
            x = number(text)
            out[(r, c)] = (text if x is None else x, (r, c) in suite)
    return out


def at_row(grid, r):
    return grid[r] if r < len(grid) else []


def compare_with_kedo(calc, result, source):
    expected = expected_values(result, source)
    checked_suite = checked_other = 0
    for (r, c), (error, value, text, kind) in sorted(calc.items()):
        want, suite = expected.get((r, c), ("", False))
        name = "%s%d" % (column_name(c), r + 1)
        if isinstance(want, str):
            assert error == 0 and text == want, "%s: Calc %r (error %d), kedo %r" % (name, text, error, want)
        elif suite:
            assert error == 0 and bits(value) == bits(want), "%s: Calc %r, kedo %r" % (name, value, want)
            checked_suite += 1
        else:
            assert error == 0 and close15(value, want), "%s: Calc %r, kedo %r" % (name, value, want)
            checked_other += 1
    return checked_suite, checked_other


def test_example_workbook_gives_kedos_values(office):
    source = source_grid()
    result = kedo_grid(EXAMPLE_CSV)
    assert result is not None
    suite, other = compare_with_kedo(calc_values(office, EXAMPLE_XLSX), result, source)
    # Ranges, arrays filled across and down, nested calls, a text result and
    # arithmetic all took part.
    assert suite > 40 and other > 10


def test_example_workbook_against_kedo_reading_the_workbook(office):
    result = kedo_grid(EXAMPLE_XLSX)
    assert result is not None
    compare_with_kedo(calc_values(office, EXAMPLE_XLSX), result, source_grid())


# ---------------------------------------------------------------------------
# Bad arguments give an error in the cell and leave LibreOffice working

BAD = [
    ("text for a number", '=QPR_PRICE(0.05;"spot";100;0.2;1;0;1;0)'),
    ("a range for a number", "=QPR_PRICE(0.05;A1:B2;100;0.2;1;0;1;0)"),
    ("too few arguments", "=QPR_PRICE(0.05;100)"),
    ("no arguments", "=QPR_PRICE()"),
    ("text in a number range", "=QXR_CALC_VOL(C1:C3;1;1)"),
    ("an error argument", "=QPR_PRICE(1/0;100;100;0.2;1;0;1;0)"),
    ("a text argument given a range", "=QWR_DAY_NAME(A1:B2)"),
]


def test_bad_arguments_give_calc_errors(sheet):
    doc, sh = sheet
    for name, value in (("A1", 1.0), ("B1", 2.0), ("A2", 3.0), ("B2", 4.0), ("C1", 1.0), ("C3", 3.0)):
        sh.getCellRangeByName(name).setValue(value)
    sh.getCellRangeByName("C2").setString("x")
    for row, (_, formula) in enumerate(BAD):
        sh.getCellByPosition(4, row).setFormula(formula)
    sh.getCellByPosition(5, 0).setFormula("=KEDO_LAST_ERROR()")
    after = sh.getCellByPosition(4, len(BAD))
    after.setFormula("=QPR_PRICE(0.05;100;100;0.2;1;0;1;0)")
    doc.calculateAll()
    for row, (what, _) in enumerate(BAD):
        assert sh.getCellByPosition(4, row).getError() != 0, what
    # Still computing, and the same bits as the direct call.
    assert bits(after.getValue()) == bits(kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0))
    sh.getCellByPosition(5, 1).setFormula("=QPR_PRICE(0.05;100)")
    sh.getCellByPosition(5, 2).setFormula("=KEDO_LAST_ERROR()")
    doc.calculateAll()
    assert "strike" in sh.getCellByPosition(5, 2).getString()


# ---------------------------------------------------------------------------
# scripts/recalc and scripts/calc-install


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


def test_recalc_writes_the_format_its_output_names(office, tmp_path):
    result = kedo_grid(EXAMPLE_CSV)
    source = source_grid()
    for ext in (".csv", ".ods", ".xlsx"):
        out = tmp_path / ("calc" + ext)
        p = run([os.path.join(ROOT, "scripts", "recalc"), EXAMPLE_XLSX, str(out)])
        assert p.returncode == 0, p.stderr
        if ext == ".csv":
            written = list(csv.reader(io.StringIO(out.read_text())))
            for (r, c), (want, _) in expected_values(result, source).items():
                if isinstance(want, str):
                    assert at(written, r, c) == want, (r, c)
                else:
                    assert close15(float(at(written, r, c)), want), (r, c)
        else:
            compare_with_kedo(calc_values(office, str(out)), result, source)


def test_recalc_refuses_what_it_cannot_do(tmp_path):
    recalc = os.path.join(ROOT, "scripts", "recalc")
    p = run([recalc, EXAMPLE_XLSX, str(tmp_path / "out.pdf")])
    assert p.returncode == 2 and "must end in" in p.stderr
    p = run([recalc, str(tmp_path / "missing.xlsx"), str(tmp_path / "out.csv")])
    assert p.returncode == 2 and "cannot read" in p.stderr
    broken = tmp_path / "broken.xlsx"
    broken.write_bytes(b"PK\x03\x04 not a workbook")
    p = run([recalc, str(broken), str(tmp_path / "out.csv")])
    assert p.returncode != 0
    assert not (tmp_path / "out.csv").exists() and not (tmp_path / "out.pdf").exists()


def test_calc_install_installs_for_the_user(tmp_path):
    env = dict(os.environ, HOME=str(tmp_path))
    p = run([os.path.join(ROOT, "scripts", "calc-install"), OXT], env=env)
    assert p.returncode == 0, p.stdout + p.stderr
    profile = tmp_path / ".config" / "libreoffice" / "4"
    assert profile.is_dir()
    with Office(str(profile)) as o:
        doc = o.new_sheet()
        cell = doc.Sheets.getByIndex(0).getCellByPosition(0, 0)
        cell.setFormula("=QPR_PRICE(0.05;100;100;0.2;1;0;1;0)")
        doc.calculateAll()
        assert bits(cell.getValue()) == bits(kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0))
        doc.close(True)


def test_installed_extension_calls_the_installed_add_ins(tmp_path):
    build = os.environ.get("KEDO_BUILD_DIR", os.path.join(ROOT, "build"))
    prefix = tmp_path / "prefix"
    p = run(["cmake", "--install", build, "--prefix", str(prefix)])
    assert p.returncode == 0, p.stdout + p.stderr
    oxt = prefix / "share" / "kedo" / "kedo.oxt"
    with zipfile.ZipFile(oxt) as z:
        location = z.read("python/pythonpath/kedo_calc_location.py").decode()
    assert repr(str(prefix / "lib" / "kedo")) in location
    env = {k: v for k, v in os.environ.items() if k != "KEDO_LIB_DIR"}
    env["KEDO_OXT"] = str(oxt)
    out = tmp_path / "out.csv"
    p = run([os.path.join(ROOT, "scripts", "recalc"), EXAMPLE_XLSX, str(out)], env=env)
    assert p.returncode == 0, p.stderr
    written = list(csv.reader(io.StringIO(out.read_text())))
    assert close15(float(at(written, 10, 1)), kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0))
