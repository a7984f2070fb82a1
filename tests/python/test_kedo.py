"""The Python package against direct C calls of the add-ins, the kedo command
and the registration tables."""

import csv
import ctypes
import io
import os
import struct
import subprocess

import numpy as np
import pytest

import kedo

LIB_DIR = kedo.lib_dir()
KEDO_BIN = os.environ.get("KEDO_BIN", os.path.join(LIB_DIR, "..", "bin", "kedo"))
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


class CNumArray(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint16), ("columns", ctypes.c_uint16), ("reserved", ctypes.c_uint32)]


def c_array(rows):
    """A NumArray image for a direct C call: header then doubles from byte 8."""
    r, c = len(rows), len(rows[0])
    buf = ctypes.create_string_buffer(8 + 8 * r * c)
    struct.pack_into("<HHI", buf, 0, r, c, 0)
    struct.pack_into("<%dd" % (r * c), buf, 8, *[x for row in rows for x in row])
    return buf


def c_result(address):
    r, c = struct.unpack("<HH", ctypes.string_at(address, 4))
    return np.array(struct.unpack("<%dd" % (r * c), ctypes.string_at(address + 8, 8 * r * c))).reshape(r, c)


def direct(addin, name, restype, argtypes):
    f = getattr(ctypes.CDLL(os.path.join(LIB_DIR, addin + ".so")), name)
    f.restype, f.argtypes = restype, argtypes
    return f


D, S, L, P, T = ctypes.c_double, ctypes.c_int16, ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p
CURVE = [[0.25, 0.045], [1.0, 0.05], [2.0, 0.055]]
TIMES = [[0.25], [1.0], [2.0]]
RATES = [[0.045], [0.05], [0.055]]


def same_bits(a, b):
    return np.array_equal(np.asarray(a, dtype=np.float64).view(np.uint64),
                          np.asarray(b, dtype=np.float64).view(np.uint64))


# One call per add-in and per kind: (add-in, procedure, C types, C arguments, Python arguments).
SCALAR_CASES = [
    ("KEDOOPT", "QPR_PRICE", [D, D, D, D, D, D, S, S], (0.05, 100.0, 100.0, 0.2, 1.0, 0.0, 1, 0)),
    ("KEDOOPT", "QPR_PRICE", [D, D, D, D, D, D, S, S], (0.05, 100.0, 95.0, 0.25, 0.5, 0.02, 0, 1)),
    ("KEDOOPT", "QPR_IMPLIEDVOL", [D, D, D, D, D, D, S, S, D], (0.05, 100.0, 100.0, 10.45, 1.0, 0.0, 1, 0, 0.0)),
    ("KEDOSWAP", "QWR_DAYS_ACCRUED", [D, D, S], (45000.0, 45200.0, 2)),
    ("KEDOEXOT", "QXR_CALC_PRICE", [D, D, D, D, D, D, S, S, P, L, L, P, P],
     (0.05, 100.0, 100.0, 0.2, 1.0, 0.0, 1, 0, [[4, 90, 1]], 0, 0, None, None)),
    ("KEDGARCH", "QHR_VOL", [P, D, D], ([[1], [252], [0.18], [2e-6], [0], [0.08], [0.9], [0.05]], 0.0, 1.0)),
]


@pytest.mark.parametrize("addin,name,types,args", SCALAR_CASES)
def test_scalar_results_equal_the_direct_c_call(addin, name, types, args):
    f = direct(addin, name, D, types)
    keep = [c_array(a) if isinstance(a, list) else a for a in args]
    c_args = [ctypes.cast(a, P) if isinstance(a, ctypes.Array) else a for a in keep]
    expected = f(*c_args)
    got = kedo.call(name, *args)
    assert isinstance(got, float)
    assert same_bits(got, expected)


def test_array_results_equal_the_direct_c_call():
    lookup = direct("KEDOINT", "QLR_LOOKUP", P, [P, P, P, S])
    points, times, rates = c_array([[0.5], [1.5], [3.0]]), c_array(TIMES), c_array(RATES)
    expected = c_result(lookup(ctypes.cast(points, P), ctypes.cast(times, P), ctypes.cast(rates, P), 1))
    got = kedo.QLR_Lookup([[0.5], [1.5], [3.0]], TIMES, RATES, 1)
    assert got.shape == (3, 1)
    assert same_bits(got, expected)

    darray = direct("KEDOOPT", "QPR_DARRAY", P, [D, D, D, D, D, D, S, S, P, P])
    expected = c_result(darray(0.05, 100.0, 100.0, 0.2, 1.0, 0.0, 1, 0, None, None))
    assert same_bits(kedo.QPR_DARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0, None, None), expected)


def test_text_results_and_arguments():
    day_name = direct("KEDOSWAP", "QWR_DAY_NAME", T, [D])
    assert kedo.QWR_DAY_NAME(45397) == day_name(45397.0).decode("latin-1")
    display = direct("KEDOOPT", "QPR_DISPLAY_NUMBER", T, [D, S])
    assert kedo.QPR_DISPLAY_NUMBER(1234.5678, 2) == display(1234.5678, 2).decode("latin-1")
    # A text argument: the convertible's result codes.
    price = kedo.QVR_CONVERTIBLE_OPTION("PTmH", 45397, 0.1, 0.1, 40, None, 0.05, 2, 1, 2, 4, 47133, 100, 4, None,
                                        45, 2, 0.3, 0.01, 1, 0, 0, 0, 30, None, None)
    assert price.shape == (1, 3)
    assert price[0, 0] == pytest.approx(120.48436631074472, rel=1e-12)


@pytest.mark.parametrize("shape", ["lists", "tuples", "numpy", "numpy int", "fortran order"])
def test_array_arguments_in_every_shape(shape):
    data = {"lists": CURVE, "tuples": tuple(tuple(r) for r in CURVE), "numpy": np.array(CURVE),
            "numpy int": None, "fortran order": np.asfortranarray(np.array(CURVE))}[shape]
    if shape == "numpy int":
        times, values = np.array([[1], [2], [3]]), np.array([[10], [20], [40]])
        got = kedo.QLR_Lookup([[1.5], [2.5]], times, values, 0)
        assert same_bits(got, kedo.QLR_Lookup([[1.5], [2.5]], [[1.0], [2.0], [3.0]], [[10.0], [20.0], [40.0]], 0))
        return
    a = np.asarray(data)
    got = kedo.QLR_Lookup([[0.5], [1.5]], a[:, :1] if shape != "lists" else [r[:1] for r in CURVE],
                          a[:, 1:] if shape != "lists" else [r[1:] for r in CURVE], 1)
    assert same_bits(got, kedo.QLR_Lookup(np.array([[0.5], [1.5]]), np.array(TIMES), np.array(RATES), 1))


def test_one_dimensional_arguments_are_one_row_and_a_number_is_one_by_one():
    row = kedo.QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, [4, 90, 1], 0, 0, None, None)
    assert same_bits(row, kedo.QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, [[4, 90, 1]], 0, 0, None, None))
    one = kedo.QPR_XPRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, None, None, None, 0, 0, 0, 0, 0, 0)
    assert same_bits(one, kedo.QPR_XPRICE([[0.05]], 100, 100, [[0.2]], 1, [[0]], 1, 0, None, None, None,
                                          0, 0, 0, 0, 0, 0))


def test_results_outlive_the_next_call():
    first = kedo.QPR_DARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0, None, None)
    kept = first.copy()
    second = kedo.QPR_DARRAY(0.05, 80, 100, 0.3, 2, 0, 0, 0, None, None)
    assert not np.array_equal(first, second)
    assert same_bits(first, kept)
    first[0, 0] = 0.0  # the copy is the caller's own
    assert kedo.QPR_DARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0, None, None)[0, 0] == kept[0, 0]


def test_results_of_calls_from_several_threads_are_their_own():
    import threading
    spots = [80 + i for i in range(40)]
    alone = {s: kedo.QPR_DARRAY(0.05, s, 100, 0.2, 1, 0, 1, 0, None, None) for s in spots}
    got, errors = {}, []

    def worker(chunk):
        try:
            for _ in range(20):
                for s in chunk:
                    r = kedo.QPR_DARRAY(0.05, s, 100, 0.2, 1, 0, 1, 0, None, None)
                    if not same_bits(r, alone[s]):
                        errors.append(s)
                    got[s] = r
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(spots[i::4],)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert all(same_bits(got[s], alone[s]) for s in spots)


def test_keywords_are_the_registered_argument_names():
    positional = kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0)
    assert kedo.QPR_PRICE(interest_rate=0.05, underlying_inst_price=100, strike=100, vol=0.2, time=1,
                          div_rate=0, class_=1, model=0) == positional
    assert kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, **{"class": 1, "model": 0}) == positional
    assert kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, model=0) == positional
    assert kedo.function("QPR_PRICE").info.keywords == (
        "interest_rate", "underlying_inst_price", "strike", "vol", "time", "div_rate", "class_", "model")


def test_error_value_and_is_error():
    assert kedo.ERROR_VALUE == -99999999.9
    bad = kedo.QPR_IMPLIEDVOL(0.05, 100, 100, 200, 1, 0, 1, 0, 0)  # above the spot: no volatility
    assert kedo.is_error(bad)
    assert not kedo.is_error(99999999.9) and not kedo.is_error(np.nextafter(kedo.ERROR_VALUE, 0))
    assert kedo.is_error(np.array([[1.0, kedo.ERROR_VALUE]])).tolist() == [[False, True]]


def test_every_registered_function_is_listed_with_its_texts():
    listing = subprocess.run([KEDO_BIN, "list"], capture_output=True, text=True, check=True).stdout
    names = [line.split("(")[0] for line in listing.splitlines() if line and not line.startswith(" ")]
    infos = {i.name: i for i in kedo.functions()}
    assert set(names) == set(infos)
    price = infos["QPR_SINGLE"]
    assert price.type_text == "BIBBBBBBII" and price.addin == "KEDOOPT"
    assert price.category == " qelt Zentrik Options Add-in"
    assert price.help and price.help.strip() in kedo.QPR_SINGLE.__doc__
    vega = infos["QPR_VEGA"]
    assert vega.procedure == "QPR_KAPPA"
    # Commas inside parentheses stay in the argument name.
    assert "Curve(1=df,2=Yd)" in infos["QWR_CALC_SWAP"].arguments
    for info in infos.values():
        assert len(info.arguments) == len(info.type_text) - 1
        assert len(set(info.keywords)) == len(info.keywords)
        assert all(k.isidentifier() for k in info.keywords)
    assert kedo.function("qlr_lookup") is kedo.QLR_Lookup


BAD_CALLS = [
    ("too many", lambda: kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, 9), None, "takes 8 arguments"),
    ("too few", lambda: kedo.QPR_PRICE(0.05, 100), "strike", "missing"),
    ("unknown keyword", lambda: kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, spot=1), "spot", "no such"),
    ("twice", lambda: kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, model=0), "model", "twice"),
    ("text for number", lambda: kedo.QPR_PRICE(0.05, "100", 100, 0.2, 1, 0, 1, 0), "underlying_inst_price",
     "expected a number"),
    ("array for number", lambda: kedo.QPR_PRICE(0.05, [1, 2], 100, 0.2, 1, 0, 1, 0), "underlying_inst_price",
     "expected a number"),
    ("fraction for code", lambda: kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1.5, 0), "class_", "whole number"),
    ("code too wide", lambda: kedo.QWR_JUMPDAYS(45000, 2 ** 40, 0, 0, None, None, None), "no_of_days_to_jump",
     "32-bit"),
    ("ragged array", lambda: kedo.QLR_Lookup([[1], [2, 3]], TIMES, RATES, 1), "lookup_time_s", "rectangular"),
    ("texts in array", lambda: kedo.QLR_Lookup([["a"]], TIMES, RATES, 1), "lookup_time_s", "numbers"),
    ("empty array", lambda: kedo.QLR_Lookup([], TIMES, RATES, 1), "lookup_time_s", "empty"),
    ("3-D array", lambda: kedo.QLR_Lookup(np.zeros((2, 2, 2)), TIMES, RATES, 1), "lookup_time_s", "2-D"),
    ("too many rows", lambda: kedo.QLR_Lookup(np.zeros((70000, 1)), TIMES, RATES, 1), "lookup_time_s", "16-bit"),
    ("number for text", lambda: kedo.QWR_CONVERTDATE(45000, 3, 0, None), "mat_description", "expected a text"),
    ("NUL in text", lambda: kedo.QWR_CONVERTDATE(45000, "3M\0", 0, None), "mat_description", "NUL"),
]


@pytest.mark.parametrize("what,call,argument,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_arguments_raise_naming_the_function_and_argument(what, call, argument, message):
    with pytest.raises(kedo.ArgumentError) as e:
        call()
    assert e.value.argument == argument
    assert message in str(e.value)
    assert str(e.value).startswith(e.value.function + "()")


def test_unknown_function():
    with pytest.raises(AttributeError):
        kedo.QPR_NO_SUCH_FUNCTION


def test_the_options_worksheet_numbers():
    sheet = subprocess.run([KEDO_BIN, "sheet", os.path.join(EXAMPLES, "options.csv"), "-o", "-"],
                           capture_output=True, text=True, check=True).stdout
    cells = list(csv.reader(io.StringIO(sheet)))
    r, s, k, v, t, q, nv = 0.05, 100, 100, 0.2, 1, 0, 5
    rows = {  # worksheet row (1-based) -> option class, model, volatility
        12: (1, 0, v), 13: (0, 0, v), 14: (1, 2, v), 15: (1, 9, nv), 16: (0, 1, v)}
    names = ["QPR_PRICE", "QPR_DELTA", "QPR_GAMMA", "QPR_KAPPA", "QPR_THETA", "QPR_RHO"]
    for row, (cls, model, vol) in rows.items():
        for col, name in enumerate(names, start=1):
            assert float(cells[row - 1][col]) == kedo.call(name, r, s, k, vol, t, q, cls, model), (row, name)
    x_names = ["QPR_XPRICE", "QPR_XDELTA", "QPR_XGAMMA", "QPR_XKAPPA", "QPR_XTHETA", "QPR_XRHO"]
    for col, name in enumerate(x_names, start=1):
        got = kedo.call(name, r, s, k, v, t, q, 0, 1, None, None, None, 0, -500, 0, 0, 0, 0)
        assert float(cells[16][col]) == got, name
    call_price = float(cells[11][1])
    assert float(cells[19][1]) == kedo.QPR_IMPLIEDVOL(r, s, k, call_price, t, q, 1, 0, 0)
    dated = kedo.QPR_XARRAY(CURVE, s, k, v, 45365, q, 1, 1, 2, 45182.5, None, 0, 0, 1, 45000, 45000, 45365)
    assert dated.shape == (1, 13)
    assert [float(x) for x in cells[28][1:14]] == dated[0].tolist()
