#!/usr/bin/python3
"""Drives a headless LibreOffice for the KEDO Calc extension: installs the
extension and its cell functions into a profile, recalculates workbooks and
writes them in the format their file extension names.

Calc calls Basic functions from a cell only when they sit in the application's
Standard library, so the installer also copies the extension's function module
into Standard (as module KedoFunctions); the module calls the extension's
Python script, which calls the add-ins.

usage: office.py recalc IN OUT [--extension FILE.oxt] [--profile DIR]
       office.py install [--extension FILE.oxt] [--profile DIR] [--functions-only]
Without --profile, recalc uses a fresh private profile and install the user's
own profile (LibreOffice must not be running on it).
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.task import XInteractionHandler
from com.sun.star.ucb import XCommandEnvironment, XProgressHandler

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_extension import EXTENSION_ID, LIBRARY, MODULE, STANDARD_MODULE  # noqa: E402

DEFAULT_EXTENSION = os.path.join(os.path.dirname(HERE), "build", "kedo.oxt")

# Export filter per file extension; CSV keeps full precision (not "as shown").
FILTERS = {
    ".xlsx": ("Calc Office Open XML", None),
    ".ods": ("calc8", None),
    ".xls": ("MS Excel 97", None),
    ".csv": ("Text - txt - csv (StarCalc)", "44,34,76,1,,0,false,true,false,false"),
}


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class _Approve(unohelper.Base, XInteractionHandler):
    """Approves what the extension manager asks (replacing an older copy)."""

    def handle(self, request):
        approve = uno.getTypeByName("com.sun.star.task.XInteractionApprove")
        for c in request.getContinuations():
            if c.queryInterface(approve):
                c.select()
                return


class _Quiet(unohelper.Base, XProgressHandler):
    def push(self, status):
        pass

    def update(self, status):
        pass

    def pop(self):
        pass


class _Environment(unohelper.Base, XCommandEnvironment):
    def getInteractionHandler(self):
        return _Approve()

    def getProgressHandler(self):
        return _Quiet()


class Office:
    """A headless soffice on a profile, reached through a private pipe."""

    def __init__(self, profile=None, start_timeout=120, timeout=None):
        self.profile = profile
        self.pipe = "kedo_calc_%d_%d" % (os.getpid(), int(time.time() * 1000) % 100000)
        cmd = ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
               "--nolockcheck", "--accept=pipe,name=%s;urp;" % self.pipe]
        if profile:
            cmd.insert(1, "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.abspath(profile)))
        self.process = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A workbook that never finishes must not keep the office forever.
        limit = timeout if timeout is not None else float(os.environ.get("KEDO_CALC_TIMEOUT", "900"))
        self.watchdog = threading.Timer(limit, self.process.kill)
        self.watchdog.daemon = True
        self.watchdog.start()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + start_timeout
        while True:
            try:
                self.ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.close()
                    raise RuntimeError("LibreOffice did not start (soffice exit %s)" % self.process.poll())
                time.sleep(0.1)
        self.smgr = self.ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.watchdog.cancel()
        if self.process.poll() is None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def install_extension(self, oxt):
        manager = self.ctx.getValueByName("/singletons/com.sun.star.deployment.ExtensionManager")
        manager.addExtension(uno.systemPathToFileUrl(os.path.abspath(oxt)), (), "user", None, _Environment())
        if not any(e and e.getIdentifier().Value == EXTENSION_ID
                   for e in manager.getDeployedExtensions("user", None, _Environment())):
            raise RuntimeError("the extension %s did not install" % oxt)

    def install_functions(self):
        """Copies the installed extension's function module into the Standard
        library, where Calc finds cell functions."""
        libs = self.smgr.createInstanceWithContext("com.sun.star.script.ApplicationScriptLibraryContainer",
                                                   self.ctx)
        if not libs.hasByName(LIBRARY):
            raise RuntimeError("the extension's Basic library %s is not installed" % LIBRARY)
        libs.loadLibrary(LIBRARY)
        source = libs.getByName(LIBRARY).getByName(MODULE)
        libs.loadLibrary("Standard")
        standard = libs.getByName("Standard")
        if standard.hasByName(STANDARD_MODULE):
            standard.replaceByName(STANDARD_MODULE, source)
        else:
            standard.insertByName(STANDARD_MODULE, source)
        libs.storeLibraries()

    def install(self, oxt):
        self.install_extension(oxt)
        self.install_functions()

    def new_sheet(self):
        return self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))

    def open(self, path):
        url = uno.systemPathToFileUrl(os.path.abspath(path))
        doc = self.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
        if doc is None:
            raise RuntimeError("LibreOffice cannot open %s" % path)
        return doc

    @staticmethod
    def store(doc, path):
        ext = os.path.splitext(path)[1].lower()
        if ext not in FILTERS:
            raise ValueError("cannot write %s: the output must end in %s" % (path, ", ".join(sorted(FILTERS))))
        name, options = FILTERS[ext]
        props = [prop("FilterName", name), prop("Overwrite", True)]
        if options:
            props.append(prop("FilterOptions", options))
        # Written beside the target and moved in place, so that a failed store
        # never leaves a partial OUT behind.
        directory = os.path.dirname(os.path.abspath(path))
        fd, tmp = tempfile.mkstemp(suffix=ext, prefix=".recalc-", dir=directory)
        os.close(fd)
        try:
            doc.storeToURL(uno.systemPathToFileUrl(tmp), tuple(props))
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(tmp, 0o666 & ~umask)
            os.replace(tmp, path)
        finally:
            if os.path.exists(tmp):
                os.unlink(tmp)

    def recalc(self, source, output):
        doc = self.open(source)
        try:
            doc.calculateAll()
            self.store(doc, output)
        finally:
            doc.close(True)


@contextlib.contextmanager
def private_office(extension, profile=None):
    """An office on `profile`, or on a fresh private profile removed afterwards,
    with the extension and its cell functions installed."""
    own = profile is None
    profile = profile or tempfile.mkdtemp(prefix="kedo-lo-")
    try:
        with Office(profile) as office:
            office.install(extension)
            yield office
    finally:
        if own:
            shutil.rmtree(profile, ignore_errors=True)


def column_name(c):
    """Calc's name of the column at 0-based index c (0 -> A, 26 -> AA)."""
    name = ""
    c += 1
    while c:
        c, rem = divmod(c - 1, 26)
        name = chr(65 + rem) + name
    return name


def main(argv):
    p = argparse.ArgumentParser(description="KEDO workbooks in a headless LibreOffice.")
    sub = p.add_subparsers(dest="verb", required=True)
    r = sub.add_parser("recalc", help="recalculate IN and write OUT")
    r.add_argument("source")
    r.add_argument("output")
    i = sub.add_parser("install", help="install the extension and its cell functions")
    i.add_argument("--functions-only", action="store_true",
                   help="the extension is installed already (unopkg add): copy its functions only")
    for s in (r, i):
        s.add_argument("--extension", default=DEFAULT_EXTENSION)
        s.add_argument("--profile")
    a = p.parse_args(argv)
    if not os.path.exists(a.extension) and not getattr(a, "functions_only", False):
        print("office.py: no extension %s (build the suite first)" % a.extension, file=sys.stderr)
        return 2
    if a.verb == "recalc":
        if not os.path.exists(a.source):
            print("office.py: cannot read %s" % a.source, file=sys.stderr)
            return 2
        if os.path.splitext(a.output)[1].lower() not in FILTERS:
            print("office.py: %s: the output must end in %s" % (a.output, ", ".join(sorted(FILTERS))),
                  file=sys.stderr)
            return 2
        with private_office(a.extension, a.profile) as office:
            office.recalc(a.source, a.output)
        return 0
    with Office(a.profile) as office:
        if not a.functions_only:
            office.install_extension(a.extension)
        office.install_functions()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
