"""The KEDO add-ins' worksheet functions for Python.

Every function the add-ins register is callable by its worksheet name, with
its registered argument names (as Python keywords) and its help text as the
docstring:

    >>> import kedo
    >>> kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0)
    10.450575625172341
    >>> kedo.QPR_PRICE(interest_rate=0.05, underlying_inst_price=100, strike=100,
    ...                vol=0.2, time=1, div_rate=0, class_=1, model=0)
    10.450575625172341

Numbers come back as float, codes as int, texts as str and arrays as 2-D
numpy arrays copied out of the add-in at once. Failures stay in-band, as in a
worksheet: compare with ERROR_VALUE through is_error(). None passes an
argument as omitted. A wrong argument count, an unknown keyword or a value that
does not convert raises ArgumentError naming the function and the argument.

functions() lists the registered functions (FunctionInfo: name, procedure,
type_text, arguments, keywords, category, help, addin).
"""

import ctypes
import os
import threading

from ._convert import ERROR_VALUE, CTYPES, KIND_NAMES, Unconvertible, from_c, is_error, to_c
from ._registry import ADDIN_FILES, FunctionInfo, Host, default_lib_dir, keyword_name

# The add-ins expect one caller at a time and return arrays in blocks that
# their next call overwrites: a call and the copy of its result are one step.
_call_lock = threading.Lock()
_load_lock = threading.Lock()

__all__ = ["ERROR_VALUE", "is_error", "ArgumentError", "FunctionInfo", "Function", "load", "functions",
           "function", "call", "addin", "lib_dir"]


class ArgumentError(TypeError):
    """A call that cannot be made: wrong argument count, unknown keyword or an
    argument that does not convert. `function` and `argument` name them."""

    def __init__(self, function, argument, message):
        self.function = function
        self.argument = argument
        where = "%s(): " % function
        if argument is not None:
            where += "argument '%s': " % argument
        super().__init__(where + message)


class Function:
    """A registered worksheet function, callable with positional arguments,
    keywords, or both."""

    def __init__(self, info):
        self.info = info
        self.__name__ = info.name
        self.__qualname__ = info.name
        self.__doc__ = _docstring(info)
        letters = info.type_text
        self._result = letters[0]
        self._letters = letters[1:]
        self._index = {k: i for i, k in enumerate(info.keywords)}
        proto = ctypes.CFUNCTYPE(CTYPES[self._result], *(CTYPES[c] for c in self._letters))
        self._fn = proto(info.address) if info.address else None

    def __repr__(self):
        return "<kedo function %s(%s)>" % (self.info.name, ", ".join(self.info.keywords))

    def __call__(self, *args, **kwargs):
        info = self.info
        n = len(self._letters)
        if len(args) > n:
            raise ArgumentError(info.name, None, "takes %d arguments (%s), %d given"
                                % (n, ", ".join(info.keywords), len(args)))
        values = list(args) + [_MISSING] * (n - len(args))
        for key, value in kwargs.items():
            i = self._index.get(key)
            if i is None:
                i = self._index.get(keyword_name(key))
            if i is None:
                raise ArgumentError(info.name, key, "no such argument (arguments: %s)" % ", ".join(info.keywords))
            if values[i] is not _MISSING:
                raise ArgumentError(info.name, info.keywords[i], "given twice")
            values[i] = value
        missing = [info.keywords[i] for i, v in enumerate(values) if v is _MISSING]
        if missing:
            raise ArgumentError(info.name, missing[0], "missing (%d of %d arguments not given: %s; pass None "
                                "to omit one)" % (len(missing), n, ", ".join(missing)))
        if self._fn is None:
            raise ArgumentError(info.name, None, "procedure %s is not exported" % info.procedure)
        keep = []
        c_args = []
        for i, (letter, value) in enumerate(zip(self._letters, values)):
            try:
                c_args.append(to_c(letter, value, keep))
            except Unconvertible as e:
                raise ArgumentError(info.name, info.keywords[i], "%s (%s: %s)"
                                    % (e, info.arguments[i], KIND_NAMES[letter])) from None
        with _call_lock:
            # Read at once: a static block is overwritten by the next call.
            return from_c(self._result, self._fn(*c_args))


_MISSING = object()


def _docstring(info):
    lines = ["%s(%s)" % (info.name, ", ".join(info.keywords)), ""]
    if info.help:
        lines += [info.help.strip(), ""]
    lines.append("Arguments:")
    for k, a, letter in zip(info.keywords, info.arguments, info.type_text[1:]):
        lines.append("    %s -- %s (%s)" % (k, a, KIND_NAMES[letter]))
    lines.append("Returns %s." % KIND_NAMES[info.type_text[0]])
    lines.append("%s, category %s, type text %s%s." % (
        info.addin, info.category.strip(), info.type_text,
        "" if info.procedure == info.name else ", procedure " + info.procedure))
    return "\n".join(lines)


_host = None
_functions = {}  # upper-case name -> Function, in registration order


def load(lib_dir=None):
    """Loads the add-ins of `lib_dir` (default: see lib_dir()) into the host
    stand-in and makes their functions available. Called on first use; later
    calls with the same or no directory do nothing."""
    with _load_lock:
        _load(lib_dir)


def _load(lib_dir):
    global _host
    if _host is not None:
        if lib_dir is not None and lib_dir != _host.lib_dir:
            raise RuntimeError("kedo: add-ins already loaded from %s" % _host.lib_dir)
        return
    directory = lib_dir or default_lib_dir()
    host = Host(directory)
    found = 0
    for name in ADDIN_FILES:
        path = os.path.join(directory, name)
        if os.path.exists(path):
            host.load(path)
            found += 1
    if not found:
        raise OSError("kedo: no add-in found in %s" % directory)
    table = {}
    for info in host.registrations():
        # A name registered twice resolves to its latest registration, as in the host.
        key = info.name.upper()
        table.pop(key, None)
        table[key] = Function(info)
    _functions.update(table)
    _host = host


def lib_dir():
    """The folder the add-ins are loaded from (KEDO_LIB_DIR, else the installed
    prefix's lib/kedo, else the build tree's build/lib)."""
    return _host.lib_dir if _host else default_lib_dir()


def functions():
    """FunctionInfo of every registered function, in registration order."""
    load()
    return [f.info for f in _functions.values()]


def function(name):
    """The function registered under worksheet name `name` (any case)."""
    load()
    f = _functions.get(str(name).upper())
    if f is None:
        raise AttributeError("kedo: no registered function %r" % (name,))
    return f


def call(name, *args, **kwargs):
    """Calls the function registered under `name` (any case)."""
    return function(name)(*args, **kwargs)


def addin(name):
    """The loaded add-in `name` (e.g. "KEDOOPT") as a ctypes library, for the
    exports that are not registered (version, multithread switch, FREE). The
    registered functions copy their array results out of the add-in's static
    block; an add-in switched to multithread mode here hands out heap blocks
    that the package does not release."""
    load()
    return _host.addins[name]


def __getattr__(name):
    if name.startswith("_"):
        raise AttributeError(name)
    load()
    f = _functions.get(name.upper())
    if f is None:
        raise AttributeError("module 'kedo' has no attribute %r" % name)
    return f


def __dir__():
    names = list(globals().keys())
    if _host is not None:
        names += [f.info.name for f in _functions.values()]
    return sorted(set(names))
