# The Python side of the KEDO Calc extension: the Basic function of a cell
# hands its worksheet name and arguments here, and this module calls the
# add-in through the kedo package and gives the result back in the shape Basic
# and Calc take.
#
# Values as Calc hands them over: numbers (float, or int for whole numbers and
# booleans), texts (str), an empty cell (None), a range (a tuple of row
# tuples), and, for an argument the formula does not give, the marker struct
# of KedoArg in the Basic module.
#
# What goes back: a float, a str, or a tuple of row tuples of floats for an
# array result (the Basic side turns it into a 2-D array, so it fills an array
# formula). Failures:
# - the suite's error value stays the number -99999999.9, as every caller of
#   the suite tests it by equality and kedo shows it;
# - negative infinity stays infinite, which Calc shows as #NUM!, as the host
#   does;
# - a call that cannot be made (too few arguments, text where a number
#   belongs, a range where a single number belongs, an unknown function) gives
#   a NaN carrying Calc's #VALUE! code, which Calc shows as #VALUE!, the way it
#   shows an add-in function's refused arguments. The reason is kept in
#   last_error() for the KEDO_LAST_ERROR() cell function.

import os
import struct

import numpy as np

# LibreOffice puts the extension's python/pythonpath on sys.path: the kedo
# package and the add-ins' location come from there.
import kedo
import kedo_calc_location

# Calc's error code for #VALUE! travels in the low bits of a quiet NaN.
_CALC_VALUE_ERROR = struct.unpack("<d", struct.pack("<Q", 0x7FF8000000000000 | 519))[0]

_state = {"loaded": False, "error": ""}


def _lib_dir():
    """The add-ins' folder: KEDO_LIB_DIR, else the one the extension was
    made for."""
    return os.environ.get("KEDO_LIB_DIR") or kedo_calc_location.LIB_DIR


def _ensure_loaded():
    if not _state["loaded"]:
        kedo.load(_lib_dir())
        _state["loaded"] = True


class _Refused(Exception):
    pass


def _given(value):
    """False for the Basic marker of an argument the formula leaves out."""
    return value is None or isinstance(value, (bool, int, float, str, tuple))


def _range(value):
    """A Calc range as a 2-D float array: empty cells are 0, as the host reads
    them; a text in the range refuses the call."""
    rows = len(value)
    columns = len(value[0]) if rows else 0
    out = np.zeros((rows, columns), dtype=np.float64)
    for r, row in enumerate(value):
        if len(row) != columns:
            raise _Refused("the range is not rectangular")
        for c, x in enumerate(row):
            if x is None:
                continue
            if isinstance(x, str):
                raise _Refused("text %r in a number range" % x)
            out[r, c] = float(x)
    return out


def _argument(value):
    if isinstance(value, tuple):
        return _range(value)
    if isinstance(value, bool):
        return float(value)
    if isinstance(value, int):
        return float(value)
    return value


def _result(value):
    if isinstance(value, str):
        return value
    if isinstance(value, np.ndarray):
        if value.size == 0:
            # An empty array result (the lookups' failure) has no cells to fill.
            return _CALC_VALUE_ERROR
        return tuple(tuple(float(x) for x in row) for row in value)
    if value is None:
        return _CALC_VALUE_ERROR
    return float(value)


def call(name, arguments):
    """The result of worksheet function `name` for the arguments of a cell."""
    try:
        _ensure_loaded()
        args = []
        for value in arguments:
            if not _given(value):
                break  # the rest are not given: the package names the first missing one
            args.append(_argument(value))
        result = _result(kedo.call(name, *args))
        _state["error"] = ""
        return result
    except Exception as e:  # every failure stays in the cell
        # In a cell an argument is left out by referring to an empty cell.
        _state["error"] = str(e).replace("pass None to omit one", "refer to an empty cell to omit one")
        return _CALC_VALUE_ERROR


def last_error(*_):
    """Why the latest refused call was refused ('' after a call that ran)."""
    return _state["error"]


g_exportedScripts = (call, last_error)
