"""The dialogue end to end: drive answers, menu answers, input as text."""

import harness
from harness import banner, err, menu, PREFIX, sjis


class DriveAnswers(harness.ToolCase):
    def test_bad_drive_answers_end_with_the_drive_message(self):
        cases = [
            ("full-width letter", "Ｄ\n".encode("cp932")),
            ("digit", b"1\n0\n"),
            ("empty line eats the next", b"\nd\n0\n"),
            ("end of input", b""),
            ("Ctrl+Z", b"\x1ad\n0\n"),
            ("high byte", b"\xe4\n0\n"),
            ("at sign", b"@\n0\n"),
            ("bracket", b"[\n0\n"),
        ]
        for what, typed in cases:
            with self.subTest(what):
                run = self.run_tool(typed)
                self.assertConsole(run, banner() + err("ST_BAD_DRIVE"))
                self.assertEqual(run.status, 255)

    def test_letters_are_accepted(self):
        for typed in (b"d\n0\n", b"Drive\n0\n", b"z\n0\n", b"A\n0\n",
                      b"Z\n0\n", b"a\n0\n", b"d\r\n0\r\n",
                      # A carriage return before the letter is no answer.
                      b"\rd\n0\n"):
            with self.subTest(typed=typed):
                run = self.run_tool(typed)
                self.assertConsole(run, banner() + menu())
                self.assertEqual(run.status, 0)
                self.assertEqual(run.files(), [])


class MenuAnswers(harness.ToolCase):
    def test_invalid_choices(self):
        bad = err("ST_BAD_ARG", b"in Sound No.\n")
        takes = b" is not an answer: the number takes 1, 2 or 0\n"
        ended = (b"orum-voice: the input ended at the number (1: the movie files, "
                 b"2: the PCM voice files, 0: quit)\n")
        for what, typed, told in [
                ("space then 2", b"d\n 2\n", b'orum-voice: " 2"' + takes),
                ("letter", b"d\nx\n", b'orum-voice: "x"' + takes),
                ("end of input", b"d\n", ended),
                ("three", b"d\n3rd\n", b'orum-voice: "3rd"' + takes),
                ("empty line", b"d\n\n2\n", b"orum-voice: an empty line" + takes),
                ("Ctrl+Z", b"d\n\x1a2\n", ended),
                # Ctrl+Z in the drive line ends the input there.
                ("Ctrl+Z before 0", b"d\x1a0\n", ended)]:
            with self.subTest(what):
                run = self.run_tool(typed)
                self.assertConsole(run, banner() + menu() + bad)
                self.assertEqual(run.stderr.replace(b"\r\n", b"\n"), told)
                self.assertEqual(run.status, 255)

    def test_only_the_first_character_counts(self):
        # 12 chooses 1: the movie batch, which finds no movie file here.
        run = self.run_tool(b"d\n12\n")
        self.assertConsole(run, banner() + menu() + err("ST_NO_FILE"))
        self.assertEqual(run.status, 255)

    def test_zero_quits_quietly(self):
        run = self.run_tool(b"d\n0 and more\n")
        self.assertConsole(run, banner() + menu())
        self.assertEqual(run.status, 0)


class TextInput(harness.ToolCase):
    def test_crlf_lines_read_like_plain_lines(self):
        run = self.run_tool(b"d\r\n0\r\n")
        self.assertConsole(run, banner() + menu())
        self.assertEqual(run.status, 0)

    def test_ctrl_z_ends_the_input_for_good(self):
        # After Ctrl+Z the menu sees end of input, not the 0 typed after it.
        run = self.run_tool(b"d\x1a\n0\n")
        self.assertConsole(run, banner() + menu()
                           + err("ST_BAD_ARG", b"in Sound No.\n"))
        self.assertEqual(run.status, 255)


class Pipes(harness.ToolCase):
    def test_each_prompt_comes_before_its_answer_is_read(self):
        # A program that answers the tool through pipes reads each prompt
        # before it writes the answer.
        self.put("A.PCM", bytes(range(256)) * 4)
        ref = self.run_tool(b"d\n2\nn\n")
        self.cwd = self.tmp / "piped"
        self.cwd.mkdir()
        run = self.converse([(banner()[:-1], b"d\n"),
                             (banner() + menu()[:-1], b"2\n"),
                             (banner() + menu() + sjis("DISC_QUESTION"), b"n\n")])
        self.assertEqual(run.stdout, ref.stdout)
        self.assertEqual((run.status, run.files()), (0, ["A.WAV"]))


if __name__ == "__main__":
    harness.main()
