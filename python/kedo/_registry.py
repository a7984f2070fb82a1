"""The registered worksheet functions as the add-ins' own tables give them."""

import ctypes
import keyword
import os
import re

# The add-ins in the order a host loads them.
ADDIN_FILES = ("KEDOOPT.so", "KEDOINT.so", "KEDOSWAP.so", "KEDOCONV.so", "KEDOEXOT.so", "KEDGARCH.so")
HOST_LIBRARY = "xlcall32.so"

TYPE_LETTERS = "BIJKC"


class FunctionInfo:
    """One registered worksheet function.

    name        worksheet name (the function text)
    procedure   exported symbol that implements it
    type_text   result letter, then one letter per argument (B number,
                I short code, J long code, K number array, C text)
    arguments   registered argument names, as the worksheet shows them
    keywords    the same names as Python keywords
    category    registration category
    help        function help text ('' when the table has none)
    addin       add-in name (KEDOOPT, ...)
    """

    __slots__ = ("name", "procedure", "type_text", "arguments", "keywords", "category", "help", "addin", "address")

    def __init__(self, name, procedure, type_text, arguments, category, help_text, addin, address):
        self.name = name
        self.procedure = procedure
        self.type_text = type_text
        self.arguments = tuple(arguments)
        self.keywords = keyword_names(self.arguments)
        self.category = category
        self.help = help_text
        self.addin = addin
        self.address = address

    def __repr__(self):
        return "FunctionInfo(%s(%s), type %s, %s)" % (self.name, ", ".join(self.arguments), self.type_text, self.addin)


def split_arguments(text, count):
    """The argument text split at the commas outside parentheses, padded or cut
    to `count` names (one per type letter)."""
    names, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth = max(depth - 1, 0)
        elif ch == "," and depth == 0:
            names.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        names.append(text[start:].strip())
    names = names[:count]
    while len(names) < count:
        names.append("argument %d" % (len(names) + 1))
    return names


def keyword_name(argument):
    """A registered argument name as a Python identifier: lower case, every run
    of other characters one underscore ("Div Rate" -> div_rate, "Curve(1=df,
    2=Yd)" -> curve_1_df_2_yd)."""
    name = re.sub(r"[^0-9a-z]+", "_", argument.lower()).strip("_")
    if not name:
        name = "argument"
    if name[0].isdigit():
        name = "arg_" + name
    if keyword.iskeyword(name):
        name += "_"
    return name


def keyword_names(arguments):
    """Keywords for every argument; a name that repeats gets _2, _3, ..."""
    seen = {}
    out = []
    for a in arguments:
        base = keyword_name(a)
        n = seen.get(base, 0) + 1
        seen[base] = n
        out.append(base if n == 1 else "%s_%d" % (base, n))
    return tuple(out)


def default_lib_dir():
    """Where the add-ins are: KEDO_LIB_DIR, the prefix the package was installed
    with, or the build tree beside the package's source."""
    env = os.environ.get("KEDO_LIB_DIR")
    if env:
        return env
    try:
        from . import _install  # written by cmake --install
        return _install.LIB_DIR
    except ImportError:
        pass
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "build", "lib"))


class Host:
    """The host callback library with the add-ins loaded into it."""

    def __init__(self, lib_dir):
        self.lib_dir = lib_dir
        path = os.path.join(lib_dir, HOST_LIBRARY)
        if not os.path.exists(path):
            raise OSError("kedo: no host library %s (build the suite or set KEDO_LIB_DIR)" % path)
        # Global, so that the add-ins find the callback by the library's name.
        self.lib = ctypes.CDLL(path, mode=ctypes.RTLD_GLOBAL)
        lib = self.lib
        lib.kedo_host_load.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.kedo_host_load.restype = ctypes.c_int
        lib.kedo_host_registration_count.argtypes = []
        lib.kedo_host_registration_count.restype = ctypes.c_int
        lib.kedo_host_registration_text.argtypes = [ctypes.c_int, ctypes.c_int]
        lib.kedo_host_registration_text.restype = ctypes.c_char_p
        lib.kedo_host_registration_addin.argtypes = [ctypes.c_int]
        lib.kedo_host_registration_addin.restype = ctypes.c_char_p
        lib.kedo_host_registration_address.argtypes = [ctypes.c_int]
        lib.kedo_host_registration_address.restype = ctypes.c_void_p
        self.addins = {}

    def load(self, path):
        error = ctypes.create_string_buffer(512)
        if not self.lib.kedo_host_load(os.fsencode(path), error, len(error)):
            raise OSError("kedo: %s" % error.value.decode("latin-1"))
        name = os.path.splitext(os.path.basename(path))[0]
        self.addins[name] = ctypes.CDLL(os.path.realpath(path))

    def registrations(self):
        """FunctionInfo per registration, in registration order."""
        lib = self.lib
        out = []
        for i in range(lib.kedo_host_registration_count()):
            texts = [(lib.kedo_host_registration_text(i, t) or b"").decode("latin-1") for t in range(15)]
            addin = os.path.splitext(os.path.basename((lib.kedo_host_registration_addin(i) or b"").decode()))[0]
            type_text = texts[1]
            if not type_text or any(c not in TYPE_LETTERS for c in type_text):
                continue
            arguments = split_arguments(texts[3], len(type_text) - 1)
            out.append(FunctionInfo(texts[2], texts[0], type_text, arguments, texts[5], texts[8], addin,
                                    lib.kedo_host_registration_address(i)))
        return out
