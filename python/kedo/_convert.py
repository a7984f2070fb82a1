"""Python values to and from the add-ins' argument and result kinds."""

import ctypes
import numbers
import struct

import numpy as np

ERROR_VALUE = -99999999.9
_ERROR_BITS = struct.unpack("<Q", struct.pack("<d", ERROR_VALUE))[0]

# ctypes type of each type letter.
CTYPES = {
    "B": ctypes.c_double,
    "I": ctypes.c_int16,
    "J": ctypes.c_int32,
    "K": ctypes.c_void_p,
    "C": ctypes.c_char_p,
}

KIND_NAMES = {"B": "a number", "I": "a short code", "J": "a long code", "K": "a number array", "C": "a text"}


def is_error(x):
    """True where x is the error value, bit for bit (a number gives a bool, an
    array a boolean array of its shape)."""
    if isinstance(x, numbers.Real) and not isinstance(x, np.ndarray):
        return struct.pack("<d", float(x)) == struct.pack("<d", ERROR_VALUE)
    a = np.ascontiguousarray(x, dtype=np.float64)
    return a.view(np.uint64) == np.uint64(_ERROR_BITS)


class Unconvertible(Exception):
    """An argument value that the letter's kind cannot take; the caller names
    the function and the argument."""


def _real(value):
    if isinstance(value, (bool, np.bool_)):
        return float(value)
    if isinstance(value, numbers.Real):
        return float(value)
    if isinstance(value, np.ndarray) and value.size == 1 and value.dtype.kind in "biuf":
        return float(value.reshape(-1)[0])
    raise Unconvertible("expected a number, got %s" % _describe(value))


def _code(value, bits):
    if isinstance(value, numbers.Integral):
        v = int(value)
    else:
        x = _real(value)
        if x != x or x in (float("inf"), float("-inf")) or x != int(x):
            raise Unconvertible("expected a whole number, got %r" % (value,))
        v = int(x)
    if not -(2 ** 31) <= v < 2 ** 31:
        raise Unconvertible("%d does not fit a 32-bit code" % v)
    if bits == 16:
        # Wider values keep their low 16 bits, as the add-ins read a short code.
        v = ((v + 0x8000) & 0xFFFF) - 0x8000
    return v


def _describe(value):
    text = repr(value)
    if len(text) > 40:
        text = text[:37] + "..."
    return "%s %s" % (type(value).__name__, text)


class ArrayArgument:
    """A number array in the add-ins' memory image (two 16-bit counts, padding,
    doubles from byte 8), kept alive for the length of a call."""

    __slots__ = ("block",)

    def __init__(self, value):
        if isinstance(value, (str, bytes)):
            raise Unconvertible("expected a number array, got %s" % _describe(value))
        try:
            a = np.asarray(value)
        except (ValueError, TypeError) as e:
            raise Unconvertible("expected a rectangular number array (%s)" % e)
        if a.dtype == object or a.dtype.kind not in "biuf":
            raise Unconvertible("expected a rectangular array of numbers, got %s" % _describe(value))
        if a.ndim == 0:
            a = a.reshape(1, 1)
        elif a.ndim == 1:
            a = a.reshape(1, -1)
        elif a.ndim != 2:
            raise Unconvertible("expected a 2-D array, got %d dimensions" % a.ndim)
        rows, columns = a.shape
        if rows == 0 or columns == 0:
            raise Unconvertible("the array is empty")
        if rows > 0xFFFF or columns > 0xFFFF:
            raise Unconvertible("%d x %d does not fit the 16-bit counts" % (rows, columns))
        block = np.empty(1 + rows * columns, dtype=np.float64)
        head = block[:1].view(np.uint16)
        head[0], head[1], head[2], head[3] = rows, columns, 0, 0
        block[1:] = a.astype(np.float64, copy=False).reshape(-1)
        self.block = block

    @property
    def pointer(self):
        return self.block.ctypes.data


def to_c(letter, value, keep):
    """The C value of `value` for a type letter; None stands for an omitted
    argument. Arrays are appended to `keep` so they outlive the call."""
    if letter == "B":
        return 0.0 if value is None else _real(value)
    if letter == "I":
        return 0 if value is None else _code(value, 16)
    if letter == "J":
        return 0 if value is None else _code(value, 32)
    if letter == "K":
        if value is None:
            return None
        arg = value if isinstance(value, ArrayArgument) else ArrayArgument(value)
        keep.append(arg)
        return arg.pointer
    if letter == "C":
        if value is None:
            return b""
        if isinstance(value, bytes):
            data = value
        elif isinstance(value, str):
            try:
                data = value.encode("latin-1")
            except UnicodeEncodeError:
                raise Unconvertible("the text %r has characters outside single-byte Latin-1" % value)
        else:
            raise Unconvertible("expected a text, got %s" % _describe(value))
        if b"\0" in data:
            raise Unconvertible("the text holds a NUL character")
        return data
    raise Unconvertible("unknown type letter %r" % letter)


def read_array(address):
    """A copy of the NumArray at `address` as a 2-D float64 array, taken at once
    (a static result block is overwritten by the add-in's next call). A null or
    empty block gives a 0 x 0 array."""
    if not address:
        return np.empty((0, 0), dtype=np.float64)
    rows, columns = struct.unpack("<HH", ctypes.string_at(address, 4))
    n = rows * columns
    if n == 0:
        return np.empty((rows, columns), dtype=np.float64)
    values = (ctypes.c_double * n).from_address(address + 8)
    return np.array(values, dtype=np.float64).reshape(rows, columns)


def from_c(letter, raw):
    if letter == "B":
        return float(raw)
    if letter in "IJ":
        return int(raw)
    if letter == "K":
        return read_array(raw)
    if letter == "C":
        return None if raw is None else raw.decode("latin-1")
    raise ValueError(letter)
