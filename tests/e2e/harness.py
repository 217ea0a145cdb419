"""Runs the built tool as a user meets it: typed input in, console bytes,
exit status and the files of the current folder out.

Each run gets a disc folder that the test builds, a drive table (a private
WINEPREFIX whose dosdevices/d: points at the disc) and an empty current
folder.  The same tests serve the native build and the Windows build under
Wine; run a test file with --exe PATH, and --wine for the .exe.
"""

import argparse
import functools
import os
import pathlib
import re
import runpy
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest

HERE = pathlib.Path(__file__).resolve().parent
MESSAGES = HERE.parent / "fixtures" / "messages.txt"
TOOLS = HERE.parent.parent / "tools"

# The fixture builders in tools/ (epk_format) import as modules.
sys.path.insert(0, str(TOOLS))


def load_tool_script(name):
    """A script of tools/ without a .py ending (make-sample-disc), run as a
    library: its functions, without its command line."""
    return types.SimpleNamespace(**runpy.run_path(str(TOOLS / name)))

EXE = None
WINE = False
WINE_PREFIX = None  # an initialised prefix, shared by the Wine runs


def sjis(key):
    """The Shift_JIS bytes of the text filed under `key`, encoded by
    Python's cp932 codec, not by the tool."""
    for line in MESSAGES.read_text(encoding="utf-8").splitlines():
        k, _, text = line.partition("\t")
        if k == key:
            return text.encode("cp932")
    raise KeyError(key)


def compiled_locale(folder, charmap):
    """LOCPATH and LANG of the Japanese locale in `charmap` (EUC-JP,
    UTF-8), compiled into `folder`, or None where glibc's locale sources
    are not installed.  Under Wine, ja_JP.UTF-8 makes code page 932 the
    system's ANSI code page, as on a Japanese Windows."""
    if not shutil.which("localedef"):
        return None
    name = "ja_JP." + charmap
    made = subprocess.run(["localedef", "-i", "ja_JP", "-f", charmap, str(folder / name)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if made.returncode != 0 or not (folder / name).is_dir():
        return None
    return {"LOCPATH": str(folder), "LANG": name}


PREFIX = b"Error!  "


def err(key, tail=b"\n"):
    """An error line as errormes prints it: "Error!  " TEXT TAIL."""
    return PREFIX + sjis(key) + tail


TITLE = b"ORUM -Vendrasil RPG-  Voice Extractor v1.01\n"


def title():
    """The title lines that open every dialogue, the empty line included."""
    return TITLE + b"Unofficial tool; the voices belong to the makers of the game.\n\n"


def banner():
    """Everything up to and including the lone newline after the drive."""
    return title() + sjis("DRIVE_PROMPT") + b"\n" + b"drive letter >" + b"\n"


def menu():
    """The menu and the lone newline after the choice."""
    return (sjis("MENU_OUTPUT") + b"\n" + sjis("MENU_NUMBER") + b"\n\n"
            + sjis("MENU_EPK") + b"\n" + sjis("MENU_PCM") + b"\n\n"
            + sjis("MENU_QUIT") + b"\n\nnumber >" + b"\n")


def disc_question():
    return sjis("DISC_QUESTION") + b"\n"


BLOCK = re.compile(rb".*?(?:Success|Failure) > [^\n]*\n\n", re.S)


def blocks(text):
    """The per-file blocks of a batch's output, each closed by its result
    line.  Under Wine the order is the folder's, so they are compared as a
    multiset; the native order is tested on its own."""
    found = []
    pos = 0
    while pos < len(text):
        m = BLOCK.match(text, pos)
        if not m:
            raise AssertionError("output after the last result line: %r"
                                 % text[pos:])
        found.append(m.group(0))
        pos = m.end()
    return sorted(found)


def native_only(reason):
    """Skips a test in the Wine run.  Whether this is the Wine run is known
    only once main() has read the arguments, after the test files were
    imported, so the check is made when the test runs."""
    def wrap(test):
        @functools.wraps(test)
        def run(self):
            if WINE:
                self.skipTest(reason)
            test(self)
        return run
    return wrap


def assert_reasons(case, run, reasons, files):
    """Standard error of a batch of `files` files: nothing and status 0
    without `reasons`; else status 1, the lines `reasons` (in any order
    under Wine, whose order is the folder's) and the count of failures."""
    lines = run.stderr.replace(b"\r\n", b"\n").split(b"\n")
    case.assertEqual(lines.pop(), b"", run.stderr)
    if not reasons:
        case.assertEqual(run.stderr, b"")
        case.assertEqual(run.status, 0)
        return
    count = b"orum-voice: %d of %d file%s failed" % (
        len(reasons), files, b"" if files == 1 else b"s")
    case.assertEqual(lines[-1:], [count])
    got, want = lines[:-1], list(reasons)
    if WINE:
        got, want = sorted(got), sorted(want)
    case.assertEqual(got, want)
    case.assertEqual(run.status, 1)


class Run:
    def __init__(self, stdout, status, cwd, stderr=b""):
        self.stdout = stdout
        self.status = status
        self.cwd = cwd
        self.stderr = stderr

    def files(self):
        return sorted(p.name for p in self.cwd.iterdir())

    def told(self):
        """What a failed check shows of the run: its status and standard
        error, which an empty or short standard output leaves unexplained."""
        return "status %d, stderr %r" % (self.status, self.stderr[-600:])

    def read(self, name):
        return (self.cwd / name).read_bytes()


class ToolCase(unittest.TestCase):
    """A test with its own disc folder, drive table and current folder."""

    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="orum-e2e-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.disc = self.tmp / "disc"
        self.disc.mkdir()
        self.cwd = self.tmp / "cwd"
        self.cwd.mkdir()
        if WINE:
            self.prefix = pathlib.Path(WINE_PREFIX)
        else:
            self.prefix = self.tmp / "prefix"
            (self.prefix / "dosdevices").mkdir(parents=True)
        self.map_drive("d", self.disc)

    def map_drive(self, letter, folder):
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(folder)
        if WINE:
            self.addCleanup(lambda: link.unlink() if link.is_symlink() else None)

    def unmap_drive(self, letter):
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink():
            link.unlink()

    def as_nobody(self, *folders):
        """(preexec_fn, exe) for run_tool that let permissions count: root
        reads any file, so under root the tool runs as nobody, from a copy
        that nobody can reach (the build folder may be private), with the
        scratch folder and `folders` open to it.  (None, None) otherwise."""
        if os.geteuid() != 0:
            return None, None
        for p in (self.tmp,) + folders:
            os.chmod(p, 0o755)
        exe = str(self.tmp / os.path.basename(EXE))
        shutil.copy(EXE, exe)
        os.chmod(exe, 0o755)

        def preexec():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        return preexec, exe

    def put(self, name, data):
        """A file of the disc root; `name` may be bytes (Shift_JIS)."""
        path = os.path.join(os.fsencode(self.disc), os.fsencode(name))
        with open(path, "wb") as f:
            f.write(data)

    def command(self, exe=None, args=(), env=None):
        """The command line and the environment of a run of the tool: `env`
        adds to the environment, or takes out a variable given as None."""
        e = dict(os.environ)
        # The tests read the tool's English unless one asks for a language:
        # a Japanese locale of the person running them is left out, as CI's
        # machine has none.
        for name in ("LC_ALL", "LC_MESSAGES"):
            if e.get(name, "").startswith("ja"):
                del e[name]
        if e.get("LANG", "").startswith("ja"):
            e["LANG"] = "C.UTF-8"
        e["WINEPREFIX"] = str(self.prefix)
        if WINE:
            e.setdefault("WINEDEBUG", "-all")
            cmd = ["wine", exe or EXE]
        else:
            cmd = [exe or EXE]
        for name, value in (env or {}).items():  # None: not set at all
            if value is None:
                e.pop(name, None)
            else:
                e[name] = value
        return cmd + list(args), e

    def run_tool(self, typed, env=None, preexec_fn=None, timeout=120, exe=None,
                 args=(), merged=False):
        """Runs the tool (or the copy `exe` of it) with `typed` as input and
        `args` (str or bytes) on its command line; `merged` sends standard
        error where standard output goes, as `2>&1` does."""
        cmd, e = self.command(exe, args, env)
        if WINE:
            # The Wine services that the first run starts inherit its
            # standard handles and outlive it: a pipe would stay open after
            # the tool has ended, so the console goes to a file.
            with tempfile.TemporaryFile() as o, tempfile.TemporaryFile() as er:
                p = subprocess.run(cmd, input=typed, stdout=o,
                                   stderr=subprocess.STDOUT if merged else er,
                                   cwd=self.cwd, env=e, timeout=timeout,
                                   preexec_fn=preexec_fn)
                o.seek(0)
                out = o.read()
                er.seek(0)
                errors = er.read()
        else:
            p = subprocess.run(cmd, input=typed, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT if merged else subprocess.PIPE,
                               cwd=self.cwd, env=e, timeout=timeout, preexec_fn=preexec_fn)
            out, errors = p.stdout, p.stderr or b""
        status = p.returncode & 0xFF
        return Run(out, status, self.cwd, errors)

    def converse(self, steps, args=()):
        """Drives the tool through pipes as a program would: for each
        (prompt, answer) of `steps`, waits up to 10 seconds (60 under Wine,
        which starts slowly) until the
        output so far ends with `prompt`, and only then writes `answer`.
        A prompt still held in the tool's buffer while it waits for input
        never arrives, and the test fails."""
        wait = 60 if WINE else 10
        cmd, e = self.command(args=args)
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=self.cwd, env=e)
        out = bytearray()
        ended = threading.Event()

        def read():
            # Under Wine the pipe may stay open after the tool has ended
            # (see run_tool), so the reader is never joined for its end.
            while True:
                piece = os.read(p.stdout.fileno(), 65536)
                if not piece:
                    break
                out.extend(piece)
            ended.set()
        threading.Thread(target=read, daemon=True).start()
        try:
            for prompt, answer in steps:
                if WINE:
                    prompt = prompt.replace(b"\n", b"\r\n")
                deadline = time.monotonic() + wait
                while not bytes(out).endswith(prompt):
                    if time.monotonic() > deadline or p.poll() is not None:
                        self.fail("no prompt %r before the answer %r; the output so far: %r"
                                  % (prompt[-20:], answer, bytes(out)))
                    time.sleep(0.01)
                p.stdin.write(answer)
                p.stdin.flush()
            p.stdin.close()
            status = p.wait(timeout=wait)
            ended.wait(timeout=5 if WINE else wait)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        return Run(bytes(out), status & 0xFF, self.cwd)

    def assertConsole(self, run, expected):
        """Compares console bytes; under Wine every newline is CRLF."""
        if WINE:
            expected = expected.replace(b"\n", b"\r\n")
        self.assertEqual(run.stdout, expected, run.told())

    def console(self, run):
        """The console bytes with the platform's line ends made plain."""
        return run.stdout.replace(b"\r\n", b"\n") if WINE else run.stdout


def main():
    global EXE, WINE, WINE_PREFIX
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("--wine-prefix")
    args, rest = ap.parse_known_args()
    EXE = os.path.abspath(args.exe)
    WINE = args.wine
    WINE_PREFIX = args.wine_prefix or os.environ.get("WINEPREFIX")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
