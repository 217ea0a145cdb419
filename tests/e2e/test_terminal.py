"""The native tool as a person meets it on a terminal: its own texts in the
terminal's encoding and names as their bytes, the Shift_JIS bytes into a
pipe, and a batch stopped by a signal that leaves only finished files."""

import os
import pty
import select
import signal
import subprocess
import tempfile
import termios
import time

import harness
from harness import banner, disc_question, err, menu, native_only

NATIVE = "a POSIX terminal and POSIX signals"
LOCALE_VARS = ("LANGUAGE", "LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LOCPATH")
NAMED_TEMP = {"ORUM_TEST_ONLY_NAMED_TEMP": "1"}


def text(b):
    """The tool's own text: shown in the terminal's encoding."""
    return ("text", b)


def data(b):
    """A name or a path: shown as its bytes."""
    return ("data", b)


def success(name, out):
    return [text(b"done > "), data(out), text(b"\n"), text(b"Success > "), data(name),
            text(b"\n\n")]


def failure(name, message):
    return [text(message), text(b"Failure > "), data(name), text(b"\n\n")]


# A PCM session whose disc holds a plain name, a Shift_JIS name (ソ is 83 5C),
# a name in Latin-1 bytes and two files that fail with a Japanese message;
# the files in name order.
SJIS_NAME = "ソAB.PCM".encode("cp932")
DISC = {b"A.PCM": b"\x12\x34" * 8, SJIS_NAME: b"\x56\x78" * 4,
        b"\xe9.PCM": b"\x9a\xbc" * 2, b"EMPTY.PCM": b"",
        b"LONGERNAME.PCM": b"\0\1"}
SESSION = ([text(banner()), text(menu()), text(disc_question()), text(b"22050Hz mode.\n\n")]
           + success(b"A.PCM", b"A.WAV")
           + failure(b"EMPTY.PCM", err("ST_NO_MEMORY", b"in dec_pcm\n"))
           + failure(b"LONGERNAME.PCM", err("ST_NAME_LONG"))
           + success(SJIS_NAME, b"AB.WAV")
           + success(b"\xe9.PCM", b"\xe9.WAV"))
# Two files of the session fail: standard error tells why, and the status.
SESSION_FAILS = (1, b"orum-voice: EMPTY.PCM: the file is empty\n"
                    b"orum-voice: LONGERNAME.PCM: the name is too long\n"
                    b"orum-voice: 2 of 5 files failed\n")
# The same reasons told under a Japanese locale, in its terminal's codec.
SESSION_FAILS_JA = ("orum-voice: EMPTY.PCM: ファイルが空です\n"
                    "orum-voice: LONGERNAME.PCM: 名前が長すぎます\n"
                    "orum-voice: 5 個のファイルのうち 2 個が失敗しました\n")


def session_fails(locale, codec):
    """What standard error gets in `locale`: the reasons in Japanese where
    the first of LC_ALL, LC_MESSAGES and LANG that is set names a Japanese
    locale, else in English."""
    chosen = next((locale[k] for k in ("LC_ALL", "LC_MESSAGES", "LANG") if locale.get(k)), "")
    if chosen.startswith("ja"):
        return 1, SESSION_FAILS_JA.encode(codec)
    return SESSION_FAILS


def screen(codec):
    """The session as a terminal of `codec` shows it: each text decoded by
    Python's cp932 codec and encoded again, each name untouched."""
    return b"".join(b.decode("cp932").encode(codec) if kind == "text" else b
                    for kind, b in SESSION)


def sjis_bytes():
    return b"".join(b for _, b in SESSION)


class TerminalCase(harness.ToolCase):
    def env(self, extra):
        e = {k: v for k, v in os.environ.items() if k not in LOCALE_VARS}
        e["WINEPREFIX"] = str(self.prefix)
        e.update(extra)
        return e

    def run_on_terminal(self, typed, extra, piped_in=False, out=None):
        """Runs the tool with a pseudo-terminal as its standard input and
        output (echo off, so the screen holds only what the tool wrote);
        returns the screen with CR LF made plain, the exit status and what
        came on standard error.  `piped_in`: the answers come through a
        pipe instead; `out`: standard output goes into that file instead."""
        master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        try:
            p = subprocess.Popen([harness.EXE], stdin=subprocess.PIPE if piped_in else slave,
                                 stdout=out or slave, stderr=errors, cwd=self.cwd,
                                 env=self.env(extra))
        finally:
            os.close(slave)
        if piped_in:
            p.stdin.write(typed)
            p.stdin.close()
        else:
            os.write(master, typed)
        shown = b""
        deadline = time.monotonic() + 30
        try:
            while time.monotonic() < deadline:
                if select.select([master], [], [], 1)[0]:
                    try:
                        got = os.read(master, 4096)
                    except OSError:  # the tool has ended: no slave side left
                        break
                    if not got:
                        break
                    shown += got
        finally:
            os.close(master)
            status = p.wait(timeout=30)
        errors.seek(0)
        return shown.replace(b"\r\n", b"\n"), status, errors.read()


class Screen(TerminalCase):
    def setUp(self):
        super().setUp()
        for name, content in DISC.items():
            self.put(name, content)

    @native_only(NATIVE)
    def test_texts_in_the_encoding_of_the_terminal_and_names_as_bytes(self):
        euc = harness.compiled_locale(self.tmp, "EUC-JP")
        cases = [
            # (what, locale, the terminal's codec, answers piped in)
            ("C.UTF-8", {"LANG": "C.UTF-8"}, "utf-8", False),
            ("LC_CTYPE over LANG", {"LANG": "C", "LC_CTYPE": "C.UTF-8"}, "utf-8", False),
            # No code set named: UTF-8, never the Shift_JIS bytes.
            ("C locale", {"LC_ALL": "C"}, "utf-8", False),
            ("POSIX locale", {"LANG": "POSIX"}, "utf-8", False),
            ("LC_ALL over LANG", {"LANG": "C.UTF-8", "LC_ALL": "C"}, "utf-8", False),
            ("no locale set", {}, "utf-8", False),
            ("a name without a code set, not installed", {"LANG": "xx_XX"}, "utf-8", False),
            # A locale that is not installed: the code set its name gives.
            ("a locale that is not installed", {"LANG": "xx_XX.UTF-8"}, "utf-8", False),
            ("a locale that is not generated", {"LANG": "en_US.UTF-8"}, "utf-8", False),
            ("utf8 by name", {"LANG": "xx_XX.utf8"}, "utf-8", False),
            ("eucJP by name", {"LANG": "xx_XX.eucJP"}, "euc_jp", False),
            ("EUC-JP by name", {"LC_CTYPE": "xx_XX.EUC-JP"}, "euc_jp", False),
            ("ujis by name", {"LANG": "ujis"}, "euc_jp", False),
            ("ja_JP.SJIS by name", {"LANG": "ja_JP.SJIS"}, "cp932", False),
            ("Shift_JIS by name", {"LC_ALL": "ja_JP.Shift_JIS@x"}, "cp932", False),
            ("PCK by name", {"LANG": "ja_JP.PCK"}, "cp932", False),
            ("by name, LC_ALL over LC_CTYPE over LANG",
             {"LANG": "xx_XX.UTF-8", "LC_CTYPE": "xx_XX.SJIS", "LC_ALL": "xx_XX.eucJP"},
             "euc_jp", False),
            ("by name, LC_CTYPE over LANG", {"LANG": "xx_XX.UTF-8", "LC_CTYPE": "xx_XX.SJIS"},
             "cp932", False),
            ("by name, an empty LC_ALL is not set", {"LC_ALL": "", "LANG": "xx_XX.eucJP"},
             "euc_jp", False),
            # The screen is standard output's, wherever the answers come from.
            ("C.UTF-8, answers piped in", {"LANG": "C.UTF-8"}, "utf-8", True),
        ]
        if euc:
            cases.append(("EUC-JP", euc, "euc_jp", False))
        else:
            print("no EUC-JP locale could be compiled: that case is left out")
        for what, extra, codec, piped_in in cases:
            with self.subTest(what):
                for p in self.cwd.iterdir():
                    p.unlink()
                shown, status, errors = self.run_on_terminal(b"d\n2\nn\n", extra,
                                                             piped_in=piped_in)
                self.assertEqual(shown, screen(codec))
                self.assertEqual((status, errors), session_fails(extra, codec))
                self.assertEqual(sorted(os.listdir(os.fsencode(self.cwd))),
                                 [b"A.WAV", b"AB.WAV", b"\xe9.WAV"])

    @native_only(NATIVE)
    def test_a_pipe_gets_the_shift_jis_bytes_whatever_the_locale(self):
        self.assertNotEqual(screen("utf-8"), sjis_bytes())
        for extra in ({"LANG": "C.UTF-8"}, {"LC_ALL": "C.UTF-8"}, {"LC_ALL": "C"}, {},
                      {"LANG": "xx_XX.eucJP"}):
            with self.subTest(**extra):
                run = self.run_tool(b"d\n2\nn\n", env=extra)
                self.assertConsole(run, sjis_bytes())
                self.assertEqual((run.status, run.stderr), SESSION_FAILS)
        # Answers typed on a UTF-8 terminal, output into a file (> log).
        with tempfile.TemporaryFile() as log:
            shown, status, errors = self.run_on_terminal(b"d\n2\nn\n", {"LANG": "C.UTF-8"},
                                                         out=log)
            log.seek(0)
            self.assertEqual(log.read(), sjis_bytes())
        self.assertEqual((shown, (status, errors)), (b"", SESSION_FAILS))


class StoppedAtAPrompt(TerminalCase):
    @native_only(NATIVE)
    def test_a_stop_takes_away_the_output_folder_it_made(self):
        (self.cwd / "there").mkdir()
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig=sig):
                p = subprocess.Popen([harness.EXE, "-o", "there/new/sub"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     cwd=self.cwd, env=self.env({}))
                out = b""
                while not out.endswith(b"drive letter >"):
                    piece = os.read(p.stdout.fileno(), 4096)
                    self.assertTrue(piece, "no prompt")
                    out += piece
                self.assertTrue((self.cwd / "there" / "new" / "sub").is_dir())
                p.send_signal(sig)
                self.assertEqual(p.wait(timeout=30), -sig)
                p.stdout.close()
                p.stdin.close()
                self.assertEqual(sorted(os.listdir(self.cwd)), ["there"])
                self.assertEqual(os.listdir(self.cwd / "there"), [])


class Stopped(TerminalCase):
    """A batch stopped while a large WAV file is being written."""

    BIG = 64 << 20

    def setUp(self):
        super().setUp()
        self.put("A.PCM", b"\x01\x02" * 50)
        self.put("B.PCM", b"")
        os.truncate(self.disc / "B.PCM", self.BIG)
        self.put("C.PCM", b"\x03\x04" * 50)

    def writing_fds(self, pid):
        """The descriptors of `pid` open on a file of the current folder."""
        found = []
        fds = "/proc/%d/fd" % pid
        try:
            for fd in os.listdir(fds):
                try:
                    target = os.readlink(os.path.join(fds, fd))
                except OSError:
                    continue
                if target.startswith(str(self.cwd) + "/"):
                    found.append(target)
        except OSError:
            pass
        return found

    def stop_in_the_big_write(self, p):
        """Holds the tool (SIGSTOP) while it writes B.WAV: A.WAV is done and
        a file of the current folder is open.  False if it never was."""
        while p.poll() is None:
            if not self.writing_fds(p.pid):
                continue
            p.send_signal(signal.SIGSTOP)
            if (self.cwd / "A.WAV").exists() and self.writing_fds(p.pid):
                return True
            p.send_signal(signal.SIGCONT)
        return False

    @native_only(NATIVE)
    def test_only_finished_files_and_the_earlier_file_stay(self):
        earlier = b"B.WAV of an earlier run, kept byte for byte\n"
        def ignore_sighup():  # as nohup starts the tool
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        cases = [
            # (what, signal, environment, what the child starts with)
            ("SIGINT, unnamed temporary file", signal.SIGINT, {}, None),
            ("SIGINT, named temporary file", signal.SIGINT, NAMED_TEMP, None),
            ("SIGTERM, named temporary file", signal.SIGTERM, NAMED_TEMP, None),
            ("SIGHUP, named temporary file", signal.SIGHUP, NAMED_TEMP, None),
            ("SIGHUP under nohup: the batch goes on", signal.SIGHUP, NAMED_TEMP, ignore_sighup),
        ]
        for what, sig, extra, preexec in cases:
            with self.subTest(what):
                for f in self.cwd.iterdir():
                    f.unlink()
                (self.cwd / "B.WAV").write_bytes(earlier)
                with tempfile.TemporaryFile() as out:
                    p = subprocess.Popen([harness.EXE], stdin=subprocess.PIPE, stdout=out,
                                         stderr=subprocess.DEVNULL, cwd=self.cwd,
                                         env=self.env(extra), preexec_fn=preexec)
                    p.stdin.write(b"d\n2\nn\n")
                    p.stdin.close()
                    caught = self.stop_in_the_big_write(p)
                    if caught:
                        p.send_signal(sig)
                        p.send_signal(signal.SIGCONT)
                    status = p.wait(timeout=60)
                self.assertTrue(caught, "the write of B.WAV was never caught")
                if preexec:
                    self.assertEqual(status, 0)
                    self.assertEqual(sorted(os.listdir(self.cwd)), ["A.WAV", "B.WAV", "C.WAV"])
                    self.assertEqual((self.cwd / "B.WAV").stat().st_size, 44 + self.BIG)
                    continue
                # Killed by the signal itself: 128 + its number in a shell.
                self.assertEqual(status, -sig)
                self.assertEqual(sorted(os.listdir(self.cwd)), ["A.WAV", "B.WAV"])
                self.assertEqual((self.cwd / "B.WAV").read_bytes(), earlier)
                self.assertEqual(len((self.cwd / "A.WAV").read_bytes()), 44 + 100)


if __name__ == "__main__":
    harness.main()
