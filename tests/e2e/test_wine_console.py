"""The Windows build in a console window: Wine shows a Unix terminal to the
program as a console, tmux is that terminal, and the screen is read back
with `tmux capture-pane`.  Wine's console writes escape sequences of its
own, so the screen is compared, not the bytes.  Runs in the Wine run only.

What Wine 8 does here was measured: a program started by `wine` in a
terminal counts itself alone in its console (GetConsoleProcessList gives
1), as a program started from Explorer does, so the tool waits for Enter
before it ends; through `wine cmd /c` it counts two and does not; Ctrl+C typed in the terminal reaches the tool's console
control handler on a thread of its own.
"""

import os
import shlex
import subprocess
import time

import harness

CLOSING = "Enterキーを押すと終了します。"
EXIT_MARK = "EXIT="
# The exit status of a process that Ctrl+C ended, STATUS_CONTROL_C_EXIT, as
# its low byte.
CONTROL_C_EXIT = 0xC000013A & 0xFF


def text(key):
    """The text filed under `key` as the screen shows it: encoded by
    Python's cp932 codec and decoded again."""
    return harness.sjis(key).decode("cp932")


def typed_screen(transcript, answers):
    """What the screen shows for the console `transcript` when each prompt
    is answered: the typed line echoed after its prompt."""
    for prompt, answer in answers:
        head, sep, tail = transcript.partition(prompt)
        assert sep, prompt
        transcript = head + prompt + answer + "\n" + tail
    return transcript


class Terminal:
    """One tmux server with one window that runs a shell command."""

    def __init__(self, case, command, cwd):
        self.socket = str(case.tmp / ("tmux-%d" % id(self)))
        env = {"WINEPREFIX": str(case.prefix), "WINEDEBUG": "-all", "LANG": "C.UTF-8"}
        args = []
        for k, v in env.items():
            args += ["-e", "%s=%s" % (k, v)]
        # The shell stays after the tool, with the tool's status on screen.
        shell = "cd %s && %s; echo %s$?; sleep 600" % (
            shlex.quote(str(cwd)), command, EXIT_MARK)
        e = dict(os.environ, LANG="C.UTF-8")
        e.pop("DISPLAY", None)
        self.tmux("new-session", "-d", "-x", "200", "-y", "80", *args, shell, env=e)
        case.addCleanup(self.tmux, "kill-server", check=False)

    def tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-u", "-S", self.socket] + list(args), env=env,
                              check=check, capture_output=True)

    def screen(self):
        out = self.tmux("capture-pane", "-p", "-J", "-S", "-").stdout.decode("utf-8")
        return "\n".join(line.rstrip() for line in out.split("\n")).rstrip("\n")

    def wait_for(self, wanted, timeout=60):
        """The screen once `wanted` is on it."""
        end = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if wanted in screen:
                return screen
            if time.monotonic() > end:
                raise AssertionError("%r never shown; the screen:\n%s" % (wanted, screen))
            time.sleep(0.05)

    def type(self, *keys):
        self.tmux("send-keys", *keys)

    def answer(self, prompt, line):
        self.wait_for(prompt)
        self.type(line, "Enter")

    def status(self, timeout=60):
        screen = self.wait_for(EXIT_MARK, timeout)
        return int(screen.rsplit(EXIT_MARK, 1)[1].split()[0])


class ConsoleWindow(harness.ToolCase):
    def setUp(self):
        if not harness.WINE:
            self.skipTest("the Windows console, under Wine")
        super().setUp()

    def start(self, command="wine %s"):
        return Terminal(self, command % shlex.quote(harness.EXE), self.cwd)

    def test_a_pcm_session_shows_every_text_in_japanese(self):
        self.put("A.PCM", bytes(range(256)) * 8)
        self.put("B.PCM", bytes(512))
        # A name that the search gives in the ANSI code page, not in 932.
        self.put("é.PCM", bytes(64))
        term = self.start()
        term.answer("drive letter >", "d")
        term.answer("number >", "2")
        term.answer("(y/n) >", "n")
        screen = term.wait_for(CLOSING)
        transcript = ((harness.banner() + harness.menu() + harness.disc_question()
                       + b"22050Hz mode.\n\n"
                       + b"done > A.WAV\nSuccess > A.PCM\n\n"
                       + b"done > B.WAV\nSuccess > B.PCM\n\n").decode("cp932")
                      + "done > é.WAV\nSuccess > é.PCM\n\n")
        expected = typed_screen(transcript, [("drive letter >", "d"), ("number >", "2"),
                                             ("(y/n) >", "n")])
        self.assertEqual(screen, expected + "\n" + CLOSING)
        # The text is the filed one, shown as Japanese, not as its bytes.
        for key in ("DRIVE_PROMPT", "MENU_OUTPUT", "MENU_PCM", "DISC_QUESTION"):
            self.assertIn(text(key), screen)
        time.sleep(0.5)
        self.assertEqual(term.screen(), screen, "the window waits for Enter")
        term.type("Enter")
        self.assertEqual(term.status(), 0)
        self.assertEqual(self.cwd.joinpath("A.WAV").stat().st_size, 44 + 2048)

    def test_every_way_out_waits_for_enter(self):
        def error(key, tag=""):
            return "Error!  " + text(key) + tag + "\n"
        # A file where the output folder's parent should be.
        (self.cwd / "F").write_bytes(b"")
        cases = [
            # (command line, typed answers, how the screen ends before the
            # pause, status)
            ("", [("drive letter >", "1")], "drive letter >1\n\n" + error("ST_BAD_DRIVE")
             + 'orum-voice: "1" is not an answer: the drive letter takes a letter '
             "(d for the drive D:)\n", 255),
            ("", [("drive letter >", "d"), ("number >", "2"), ("(y/n) >", "y")],
             "(y/n) >y\n\n" + error("ST_NO_FILE")
             + "orum-voice: no *.PCM file in the root of drive D:, where the game's disc has "
             "them: name that disc, a copy of its files or its rip\n", 255),
            ("", [("drive letter >", "d"), ("number >", "0")], "number >0\n\n", 0),
            ("", [("drive letter >", "d"), ("number >", "7")],
             "number >7\n\n" + error("ST_BAD_ARG", "in Sound No.")
             + 'orum-voice: "7" is not an answer: the number takes 1, 2 or 0\n', 255),
            # Two rips dropped on the .exe in Explorer, each tried in turn
            # (neither is there), a shortcut's -o.
            ("A.CUE B.BIN", [], error("ST_BAD_DRIVE") + "orum-voice: B.BIN: File not found\n",
             255),
            ("-o F/OUT", [], "orum-voice: F/OUT: the output folder cannot be made or entered: "
             "Path not found; name another folder with -o\n", 255),
        ]
        for args, answers, tail, status in cases:
            with self.subTest(args=args, answers=answers):
                term = self.start("wine %s " + args)
                for prompt, line in answers:
                    term.answer(prompt, line)
                screen = term.wait_for(CLOSING)
                self.assertTrue(screen.endswith(tail + "\n" + CLOSING), screen)
                time.sleep(0.5)
                self.assertNotIn(EXIT_MARK, term.screen(), "the window waits for Enter")
                term.type("Enter")
                self.assertEqual(term.status(), status)

    def test_standard_error_redirected_alone_gets_the_reasons(self):
        # `orum-voice.exe x.iso 2>err.txt` typed in a console window: the
        # file gets the reason, and the window shows all the rest.
        cases = [
            ("missing.iso", [], "orum-voice: missing.iso: File not found\n"),
            ("", [("drive letter >", "1")],
             'orum-voice: "1" is not an answer: the drive letter takes a letter '
             "(d for the drive D:)\n"),
            ("-o F/OUT", [], "orum-voice: F/OUT: the output folder cannot be made or entered: "
             "Path not found; name another folder with -o\n"),
        ]
        (self.cwd / "F").write_bytes(b"")

        def screen_of(command, answers):
            term = self.start(command)
            for prompt, line in answers:
                term.answer(prompt, line)
            screen = term.wait_for(CLOSING)
            term.type("Enter")
            self.assertEqual(term.status(), 255)
            return screen

        for n, (args, answers, reason) in enumerate(cases):
            with self.subTest(args=args, answers=answers):
                shown = screen_of("wine %s " + args, answers)
                self.assertIn(reason, shown)
                err = self.cwd / ("err%d.txt" % n)
                screen = screen_of("wine %s " + args + " 2>" + err.name, answers)
                self.assertEqual(screen, shown.replace(reason, ""))
                self.assertEqual(err.read_bytes(), reason.encode().replace(b"\n", b"\r\n"))

    def test_help_and_version_never_wait(self):
        for args, shown in (("--help", "usage: orum-voice"), ("-h", "usage: orum-voice"),
                            ("--version", "orum-voice 1.01")):
            with self.subTest(args):
                term = self.start("wine %s " + args)
                self.assertEqual(term.status(timeout=30), 0)
                screen = term.screen()
                self.assertIn(shown, screen)
                self.assertNotIn(CLOSING, screen)

    def test_ctrl_c_at_a_prompt_ends_the_line_and_the_tool(self):
        self.put("A.PCM", bytes(64))
        cases = [
            # (answers before, the prompt at which Ctrl+C comes)
            ([], "drive letter >"),
            ([("drive letter >", "d")], "number >"),
            ([("drive letter >", "d"), ("number >", "2")], "(y/n) >"),
            ([("drive letter >", "d"), ("number >", "0")], CLOSING),
        ]
        for answers, prompt in cases:
            with self.subTest(prompt):
                term = self.start()
                for before, line in answers:
                    term.answer(before, line)
                term.wait_for(prompt)
                term.type("C-c")
                self.assertEqual(term.status(), CONTROL_C_EXIT)
                # The shell's line starts on a line of its own.
                self.assertTrue(term.screen().endswith(
                    "%s\n%s%d" % (prompt, EXIT_MARK, CONTROL_C_EXIT)), term.screen())
                self.assertEqual([p.name for p in self.cwd.iterdir()], [])

    def test_ctrl_c_takes_away_the_output_folder_it_made(self):
        term = self.start("wine %s -o new/sub")
        term.answer("drive letter >", "d")
        term.wait_for("number >")
        term.type("C-c")
        self.assertEqual(term.status(), CONTROL_C_EXIT)
        self.assertEqual([p.name for p in self.cwd.iterdir()], [])

    def test_started_from_cmd_it_does_not_wait(self):
        # cmd.exe shares the console: two processes.  Wine's Z: is /.
        exe = "Z:" + harness.EXE.replace("/", "\\")
        term = Terminal(self, "wine cmd /c %s" % shlex.quote(exe), self.cwd)
        term.answer("drive letter >", "d")
        term.answer("number >", "0")
        self.assertEqual(term.status(), 0)
        screen = term.screen()
        self.assertIn(text("MENU_QUIT"), screen)
        self.assertNotIn(CLOSING, screen)

    def test_redirected_output_is_the_bytes_and_does_not_wait(self):
        self.put("A.PCM", bytes(64))
        out = self.cwd / "out.txt"
        term = self.start("wine %s > out.txt")
        for prompt, line in ((b"drive letter >", "d"), (b"number >", "2"), (b"(y/n) >", "n")):
            self.wait_for_file_text(out, prompt)
            if prompt == b"drive letter >":
                # Wine takes the terminal over for input only at the first
                # read, and drops what was typed before.
                time.sleep(1)
            term.type(line, "Enter")
        self.assertEqual(term.status(), 0)
        expected = (harness.banner() + harness.menu() + harness.disc_question()
                    + b"22050Hz mode.\n\ndone > A.WAV\nSuccess > A.PCM\n\n")
        self.assertEqual(out.read_bytes(), expected.replace(b"\n", b"\r\n"))

    def wait_for_file_text(self, path, wanted, timeout=60):
        end = time.monotonic() + timeout
        while not (path.exists() and wanted in path.read_bytes()):
            self.assertLess(time.monotonic(), end, "%r never written" % wanted)
            time.sleep(0.05)

    def test_piped_answers_show_japanese_and_do_not_wait(self):
        term = self.start("printf 'd\\n0\\n' | wine %s")
        self.assertEqual(term.status(), 0)
        screen = term.screen()
        self.assertIn(text("DRIVE_PROMPT"), screen)
        self.assertIn(text("MENU_QUIT"), screen)
        self.assertNotIn(CLOSING, screen)

    def test_ctrl_c_mid_file_leaves_no_temporary_file_and_tells_no_failure(self):
        # A file that takes a while to write, between two that are quick.
        big = bytes(range(256)) * (300 << 12)
        self.put("A.PCM", bytes(range(256)) * 4)
        self.put("B.PCM", big)
        self.put("C.PCM", bytes(256))
        earlier = b"an earlier B.WAV"
        (self.cwd / "B.WAV").write_bytes(earlier)
        term = self.start()
        term.answer("drive letter >", "d")
        term.answer("number >", "2")
        term.answer("(y/n) >", "n")
        deadline = time.monotonic() + 60
        while not list(self.cwd.glob("B.WAV.*.tmp")):
            self.assertLess(time.monotonic(), deadline, "B.WAV was never begun")
            time.sleep(0.002)
        term.type("C-c")
        self.assertEqual(term.status(), CONTROL_C_EXIT)
        # The write that the stop cut is no failure: nothing is said of it.
        transcript = (harness.banner() + harness.menu() + harness.disc_question()
                      + b"22050Hz mode.\n\ndone > A.WAV\nSuccess > A.PCM\n\n").decode("cp932")
        expected = typed_screen(transcript, [("drive letter >", "d"), ("number >", "2"),
                                             ("(y/n) >", "n")])
        self.assertEqual(term.screen(), "%s%s%d" % (expected, EXIT_MARK, CONTROL_C_EXIT))
        self.assertEqual(sorted(p.name for p in self.cwd.iterdir()), ["A.WAV", "B.WAV"])
        self.assertEqual((self.cwd / "B.WAV").read_bytes(), earlier)
        self.assertEqual((self.cwd / "A.WAV").stat().st_size, 44 + 1024)


if __name__ == "__main__":
    harness.main()
