#!/usr/bin/env python3
"""Installs the build into a temporary prefix and uses it as a user would: a
C11 program through pkg-config, a C++ program through find_package(kedo), the
installed kedo on the example worksheets from outside the build tree, and the
installed Python package. Each consumer's output must equal what the installed
kedo prints for the same calls.

usage: install_test.py BUILD_DIR SOURCE_DIR C_COMPILER PYTHON"""

import os
import shutil
import subprocess
import sys
import tempfile

BUILD, SOURCE, CC, PYTHON = sys.argv[1:5]
HERE = os.path.dirname(os.path.abspath(__file__))

# The consumer's calls as kedo call arguments, in the program's order.
C_CALLS = [
    ["QPR_DARRAY", "0.05", "100", "100", "0.2", "1", "0", "1", "0", "", ""],
    ["QLR_Lookup", "[[0.5],[1.5],[3]]", "[[0.25],[1],[2]]", "[[0.045],[0.05],[0.055]]", "1"],
    ["QWR_JUMPDAYS", "45000", "10", "1", "0", "", "", ""],
    ["QVR_CONVERTIBLE_OPTION", '"PTmH"', "45397", "0.1", "0.1", "40", "", "0.05", "2", "1", "2", "4", "47133",
     "100", "4", "", "45", "2", "0.3", "0.01", "1", "0", "0", "0", "30", "", ""],
    ["QXR_CALC_PRICE", "0.05", "100", "100", "0.2", "1", "0", "1", "0", "[[4,90,1]]", "0", "0", "", ""],
    ["QHR_VOL", "[[1],[252],[0.18],[2e-6],[0],[0.08],[0.9],[0.05]]", "0", "1"],
]
CPP_CALLS = [
    ["QPR_PRICE", "0.05", "100", "100", "0.2", "1", "0", "1", "0"],
    ["QLR_Lookup", "[[0.5],[1.5],[3]]", "[[0.25],[1],[2]]", "[[0.045],[0.05],[0.055]]", "1"],
]


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit("failed (%d): %s\n%s%s" % (r.returncode, " ".join(args), r.stdout, r.stderr))
    return r.stdout


def expected(kedo, calls):
    return "".join(run([kedo, "call"] + c).rstrip("\n") + "\n\n" for c in calls)


def same(what, got, want):
    if got != want:
        sys.exit("%s prints\n%s\nbut kedo call prints\n%s" % (what, got, want))
    print("ok: " + what)


def main():
    work = tempfile.mkdtemp(prefix="kedo-install-")
    try:
        prefix = os.path.join(work, "prefix")
        run(["cmake", "--install", BUILD, "--prefix", prefix])
        kedo = os.path.join(prefix, "bin", "kedo")
        outside = os.path.join(work, "elsewhere")
        os.mkdir(outside)

        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "kedo"], env=env).split()
        program = os.path.join(work, "consumer_c")
        run([CC, "-std=c11", "-Wall", "-Wextra", "-Werror", "-pedantic", os.path.join(HERE, "consumer.c"),
             "-o", program] + flags + ["-lm"])
        got = run([program], cwd=outside)
        want = expected(kedo, C_CALLS) + "-99999999.9\n\n1\n"
        same("C11 program through pkg-config", got, want)

        cpp_build = os.path.join(work, "consumer_cpp")
        run(["cmake", "-S", os.path.join(HERE, "consumer_cpp"), "-B", cpp_build, "-DCMAKE_PREFIX_PATH=" + prefix,
             "-DCMAKE_BUILD_TYPE=Release"])
        run(["cmake", "--build", cpp_build])
        same("C++ program through find_package", run([os.path.join(cpp_build, "consumer")], cwd=outside),
             expected(kedo, CPP_CALLS))

        # The installed kedo on the installed example worksheets, run from
        # elsewhere, gives what the build tree's kedo gives.
        examples = os.path.join(prefix, "share", "kedo", "examples")
        # (The sheets of examples/suite are the sources of suite.xlsx, which
        # is evaluated whole.)
        for sheet in sorted(n for n in os.listdir(examples) if os.path.isfile(os.path.join(examples, n))):
            got = run([kedo, "sheet", os.path.join(examples, sheet), "-o", "-"], cwd=outside)
            want = run([os.path.join(BUILD, "bin", "kedo"), "sheet", os.path.join(SOURCE, "examples", sheet),
                        "-o", "-"])
            same("installed kedo on " + sheet, got, want)

        py = run([PYTHON, "-c", "import kedo; print(kedo.lib_dir()); print(kedo.QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0))"],
                 cwd=outside, env=dict(os.environ, PYTHONPATH=os.path.join(prefix, "lib", "python3", "dist-packages"),
                                       KEDO_LIB_DIR=""))
        same("installed Python package", py, os.path.join(prefix, "lib", "kedo") + "\n" +
             run([kedo, "call"] + CPP_CALLS[0]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
