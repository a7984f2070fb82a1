#!/usr/bin/python3
"""Cost of a suite function called from a Calc cell against the direct call,
split into where the time goes, and the time scripts/recalc takes for a
workbook of 10,000 formulas.

usage: PYTHONPATH=python bench/calc_bench.py [--cells N]
(after a build: needs build/lib and build/kedo.oxt, and LibreOffice)

Per call, in one run:
  ctypes        the add-in's export through a bare ctypes prototype (floor)
  kedo package  kedo.QPR_PRICE: argument conversion by the type text + ctypes
  kedo_calc     the extension's Python entry with Calc's argument shapes
  Calc native   a cell =ROUND(...) of Calc's own, per cell of a recalculation
  Basic         a cell calling a Basic function of 8 arguments that returns
                one (Calc's macro dispatch and Basic)
  provider      a cell calling KEDO_LAST_ERROR(): Basic + the script provider
                + a trivial Python function
  QPR_PRICE     a cell =QPR_PRICE(...): the whole road
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "calc"))
sys.path.insert(0, os.path.join(ROOT, "python"))

import kedo  # noqa: E402
from office import DEFAULT_EXTENSION, private_office  # noqa: E402

ARGS = (0.05, 100.0, 100.0, 0.2, 1.0, 0.0, 1, 0)
NOP_MODULE = """Function KEDO_BENCH_NOP(Optional a, Optional b, Optional c, Optional d, Optional e, _
        Optional f, Optional g, Optional h)
    KEDO_BENCH_NOP = a
End Function
"""


def per_call(fn, n):
    best = float("inf")
    for _ in range(3):
        t = time.perf_counter()
        for _ in range(n):
            fn()
        best = min(best, (time.perf_counter() - t) / n)
    return best


def in_process(n):
    kedo.load(os.environ.get("KEDO_LIB_DIR", os.path.join(ROOT, "build", "lib")))
    lib = kedo.addin("KEDOOPT")
    proto = ctypes.CFUNCTYPE(ctypes.c_double, *([ctypes.c_double] * 6 + [ctypes.c_int16] * 2))
    raw = proto(ctypes.cast(lib.QPR_PRICE, ctypes.c_void_p).value)
    os.environ.setdefault("KEDO_LIB_DIR", kedo.lib_dir())
    sys.modules["kedo_calc_location"] = type(sys)("kedo_calc_location")
    sys.modules["kedo_calc_location"].LIB_DIR = kedo.lib_dir()
    import kedo_calc
    calc_args = (0.05, 100.0, 100.0, 0.2, 1, 0, 1, 0)  # whole numbers come as int from Calc
    return {
        "ctypes": per_call(lambda: raw(*ARGS), n),
        "kedo package": per_call(lambda: kedo.QPR_PRICE(*ARGS), n),
        "kedo_calc": per_call(lambda: kedo_calc.call("QPR_PRICE", calc_args), n),
    }


def recalc_time(doc, rounds=3):
    best = float("inf")
    for _ in range(rounds):
        t = time.perf_counter()
        doc.calculateAll()
        best = min(best, time.perf_counter() - t)
    return best


def in_calc(office, cells):
    formulas = {
        "Calc native": "=ROUND($B$1*A%d;2)",
        "Basic": "=KEDO_BENCH_NOP($B$1;A%d;100;0.2;1;0;1;0)",
        "provider": "=KEDO_LAST_ERROR()",
        "QPR_PRICE": "=QPR_PRICE($B$1;A%d;100;0.2;1;0;1;0)",
    }
    out = {}
    for label, formula in formulas.items():
        doc = office.new_sheet()
        sh = doc.Sheets.getByIndex(0)
        sh.getCellRangeByName("B1").setValue(0.05)
        col_a = sh.getCellRangeByName("A1:A%d" % cells)
        col_a.setDataArray(tuple((80.0 + 40.0 * i / cells,) for i in range(cells)))
        col_c = sh.getCellRangeByName("C1:C%d" % cells)
        col_c.setFormulaArray(tuple(((formula % (i + 1)) if "%d" in formula else formula,) for i in range(cells)))
        out[label] = recalc_time(doc) / cells
        doc.close(True)
    return out


def ten_thousand(office, directory):
    """A 10,000-formula workbook (strikes 80 to 120 down 10,000 rows) and the
    time of scripts/recalc on it."""
    n = 10000
    path = os.path.join(directory, "prices.xlsx")
    doc = office.new_sheet()
    sh = doc.Sheets.getByIndex(0)
    sh.getCellRangeByName("A1:A%d" % n).setDataArray(tuple((80.0 + 40.0 * i / n,) for i in range(n)))
    sh.getCellRangeByName("B1:B%d" % n).setFormulaArray(
        tuple(("=QPR_PRICE(0.05;100;A%d;0.2;1;0;1;0)" % (i + 1),) for i in range(n)))
    office.store(doc, path)
    doc.close(True)
    out = os.path.join(directory, "prices-out.xlsx")
    t = time.perf_counter()
    subprocess.run([os.path.join(ROOT, "scripts", "recalc"), path, out], check=True)
    return time.perf_counter() - t


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--cells", type=int, default=5000)
    p.add_argument("--extension", default=DEFAULT_EXTENSION)
    a = p.parse_args(argv)
    figures = in_process(20000)
    with private_office(a.extension) as office:
        libs = office.smgr.createInstanceWithContext("com.sun.star.script.ApplicationScriptLibraryContainer",
                                                     office.ctx)
        libs.loadLibrary("Standard")
        libs.getByName("Standard").insertByName("KedoBench", NOP_MODULE)
        figures.update(in_calc(office, a.cells))
        startup = time.perf_counter()
        with private_office(a.extension):
            pass
        startup = time.perf_counter() - startup
        directory = tempfile.mkdtemp(prefix="kedo-bench-")
        try:
            whole = ten_thousand(office, directory)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
    floor = figures["ctypes"]
    print("per call (best of 3), %d cells a recalculation:" % a.cells)
    for label, seconds in figures.items():
        print("  %-13s %9.2f us  %8.1f x ctypes" % (label, seconds * 1e6, seconds / floor))
    print("office start with a fresh profile and the extension installed: %.2f s" % startup)
    print("scripts/recalc of a 10,000-formula .xlsx (start, install, load, recalculate, write): %.2f s" % whole)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
