"""The PCM voice batch end to end: the disc question, the search of the disc
root, one result block per file, and the WAV files in the current folder.
"""

import os
import random
import resource
import signal

import harness
from harness import banner, blocks, disc_question, err, menu, native_only, sjis
from wavcheck import assert_wav, swapped

CHOOSE_PCM = b"d\n2\n"
# Makes the native tool write through a named temporary file, as on a file
# system that refuses O_TMPFILE.
NAMED_TEMP = {"ORUM_TEST_ONLY_NAMED_TEMP": "1"}


def voice(seed, size):
    """Big-endian sample bytes that differ from file to file."""
    return random.Random(seed).randbytes(size)


def rate_line(rate):
    return b"%dHz mode.\n\n" % rate


def success(name, out):
    return b"done > " + out + b"\n" + b"Success > " + name + b"\n\n"


def failure(name, message):
    return message + b"Failure > " + name + b"\n\n"


NAME_LONG = err("ST_NAME_LONG")
NO_MEMORY = err("ST_NO_MEMORY", b"in dec_pcm\n")
X_ENDIAN = err("ST_BAD_ARG", b"in x_endian\n")
WRITE_FAIL = err("ST_WRITE_FAIL", b"in wav_out\n")
READ_FAIL = err("ST_READ_FAIL", b"in fread_chk\n")
NO_FILE = err("ST_NO_FILE")


def listed_name(name):
    """`name` as --list writes it: a byte outside printable ASCII, and the
    backslash, as \\xHH."""
    return b"".join(bytes([c]) if 0x20 <= c < 0x7F and c != 0x5C else b"\\x%02X" % c
                    for c in name)


def refused(answer):
    """The line of standard error that refuses `answer` (as it is shown) at
    the disc question, which is then asked again."""
    return answer + b" is not an answer: the disc question takes y or n"


def reason(name, why):
    """The line of standard error that tells why `name` failed."""
    return b"orum-voice: " + name + b": " + why


class PcmCase(harness.ToolCase):
    def assertBatch(self, run, file_blocks, rate=22050, questions=1,
                    reasons=(), refused=()):
        """The dialogue, the disc question asked `questions` times, the rate
        line, then `file_blocks` in any order.  Standard error first holds
        the lines `refused`, one for each answer that the disc question
        refused.  Without `reasons`, exit status 0 and nothing more on
        standard error; else status 1, and standard error holds the lines
        `reasons` in the files' order and the count."""
        head = banner() + menu() + disc_question() * questions + rate_line(rate)
        out = self.console(run)
        self.assertEqual(out[:len(head)], head)
        self.assertEqual(blocks(out[len(head):]), sorted(file_blocks))
        errors = run.stderr.replace(b"\r\n", b"\n")
        told = b"".join(b"orum-voice: " + line + b"\n" for line in refused)
        self.assertEqual(errors[:len(told)], told)
        rest = harness.Run(run.stdout, run.status, run.cwd, errors[len(told):])
        harness.assert_reasons(self, rest, reasons, len(file_blocks))

    def assertNoFile(self, run):
        """The search found nothing: no rate line, status -1, no output."""
        self.assertConsole(run, banner() + menu() + disc_question() + NO_FILE)
        self.assertEqual(run.status, 255)
        self.assertEqual(run.files(), [])


class Conversion(PcmCase):
    def test_two_files_at_22050(self):
        a, b = voice(1, 4000), voice(2, 2502)
        self.put("A.PCM", a)
        self.put("B.PCM", b)
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [success(b"A.PCM", b"A.WAV"),
                               success(b"B.PCM", b"B.WAV")])
        self.assertEqual(run.files(), ["A.WAV", "B.WAV"])
        assert_wav(self, self.cwd / "A.WAV", 22050, swapped(a))
        assert_wav(self, self.cwd / "B.WAV", 22050, swapped(b))

    def test_the_fourth_disc_after_a_wrong_answer(self):
        a = voice(3, 600)
        self.put("A.PCM", a)
        run = self.run_tool(CHOOSE_PCM + b"x\nYes\n")
        self.assertBatch(run, [success(b"A.PCM", b"A.WAV")], rate=18000,
                         questions=2, refused=[refused(b'"x"')])
        assert_wav(self, self.cwd / "A.WAV", 18000, swapped(a))

    def test_answers_of_the_disc_question(self):
        empty = refused(b"an empty line")
        cases = [
            # (what, typed, rate, questions, the refused answers as told)
            ("y", b"y\n", 18000, 1, []),
            ("N with more on the line", b"No thanks\n", 22050, 1, []),
            ("CRLF line", b"y\r\n", 18000, 1, []),
            # A refused answer is told and asked again; the line after it
            # answers.
            ("empty line", b"\ny\nn\n", 18000, 2, [empty]),
            ("empty CRLF line", b"\r\ny\nn\n", 18000, 2, [empty]),
            ("space before y", b" y\nN\n", 22050, 2, [refused(b'" y"')]),
            ("q, then space before N", b"q\n N\nn\n", 22050, 3,
             [refused(b'"q"'), refused(b'" N"')]),
        ]
        a = voice(4, 100)
        self.put("A.PCM", a)
        for what, typed, rate, questions, told in cases:
            with self.subTest(what):
                run = self.run_tool(CHOOSE_PCM + typed)
                self.assertBatch(run, [success(b"A.PCM", b"A.WAV")],
                                 rate=rate, questions=questions, refused=told)
                assert_wav(self, self.cwd / "A.WAV", rate, swapped(a))

    def test_end_of_input_at_the_disc_question(self):
        self.put("A.PCM", voice(5, 100))
        bad = err("ST_BAD_ARG", b"in ask_disc4\n")
        ended = b"orum-voice: the input ended at the disc question (y: disc 4, n: any other)\n"
        for what, typed, questions, before in [
                ("nothing typed", b"", 1, b""),
                ("after a wrong answer", b"x\n", 2,
                 b"orum-voice: " + refused(b'"x"') + b"\n"),
                ("Ctrl+Z before y", b"\x1ay\n", 1, b"")]:
            with self.subTest(what):
                run = self.run_tool(CHOOSE_PCM + typed, timeout=20)
                self.assertConsole(run, banner() + menu()
                                   + disc_question() * questions + bad)
                self.assertEqual(run.stderr.replace(b"\r\n", b"\n"), before + ended)
                self.assertEqual(run.status, 255)
                self.assertEqual(run.files(), [])

    def test_odd_size_drops_the_last_byte(self):
        a = voice(6, 1001)
        self.put("ODD.PCM", a)
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [success(b"ODD.PCM", b"ODD.WAV")])
        assert_wav(self, self.cwd / "ODD.WAV", 22050, swapped(a))

    def test_existing_wav_is_replaced(self):
        a = voice(7, 300)
        self.put("A.PCM", a)
        (self.cwd / "A.WAV").write_bytes(b"an older, longer file " * 100)
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [success(b"A.PCM", b"A.WAV")])
        self.assertEqual(run.files(), ["A.WAV"])
        assert_wav(self, self.cwd / "A.WAV", 22050, swapped(a))


class Names(PcmCase):
    def test_name_length_limit(self):
        """A name of up to 12 bytes as the game's disc holds it, in
        Shift_JIS, is converted on every system, whatever its bytes are
        here: a Japanese character counts two, a half-width kana one."""
        cases = [
            # (name, bytes in Shift_JIS, converted)
            ("ABCDEFGH.PCM", 12, True),
            ("ABCDEFGHI.PCM", 13, False),
            ("\u30dc\u30a4\u30b9.PCM", 10, True),  # ボイス: 13 bytes in UTF-8
            ("\u30dc\u30a4\u30b912.PCM", 12, True),
            ("\u30dc\u30a4\u30b9123.PCM", 13, False),
            ("\uff8e\uff9e\uff72\uff7dABCD.PCM", 12, True),  # ﾎﾞｲｽABCD: 20 in UTF-8
        ]
        env = None
        lang = []
        if harness.WINE:  # the names in code page 932, as on a Japanese Windows
            env = harness.compiled_locale(self.tmp, "UTF-8")
            lang = ["--lang=en"]  # whose reasons would be told in Japanese
            if not env:
                print("no Japanese locale could be compiled: only the ASCII names are tried")
                cases = [c for c in cases if c[0].isascii()]
        samples = {}
        for k, (name, size, _) in enumerate(cases):
            self.assertEqual(len(name.encode("cp932")), size)
            samples[name] = voice(8 + k, 50)
            self.put(name, samples[name])
        run = self.run_tool(CHOOSE_PCM + b"n\n", env=env, args=lang)
        shown = (lambda name: name.encode("cp932")) if harness.WINE else os.fsencode
        self.assertBatch(run, [success(shown(n), shown(n[:-4] + ".WAV")) if fits
                               else failure(shown(n), NAME_LONG) for n, _, fits in cases],
                         reasons=[reason(n.encode(), b"the name is too long")
                                  for n, _, fits in sorted(cases) if not fits])
        self.assertEqual(run.files(), sorted(n[:-4] + ".WAV" for n, _, fits in cases if fits))
        for name, _, fits in cases:
            if fits:
                assert_wav(self, self.cwd / (name[:-4] + ".WAV"), 22050, swapped(samples[name]))
        # The listing counts the same way.
        self.cwd = self.tmp / "listed"
        self.cwd.mkdir()
        listed = self.run_tool(b"", env=env, args=lang + ["--list", os.fspath(self.disc)])
        wavs = [line.split(b"\t")[3] for line in self.console(listed).splitlines()]
        self.assertEqual(sorted(wavs), sorted(listed_name(shown(n[:-4] + ".WAV"))
                                              for n, _, fits in cases if fits), listed.told())

    def test_names_are_matched_without_case_and_kept_as_found(self):
        files = {"a.pcm": voice(10, 40), "Mixed.Pcm": voice(11, 40),
                 "A.B.PCM": voice(12, 40)}
        for name, data in files.items():
            self.put(name, data)
        # The drive letter typed in upper case finds the same disc.
        run = self.run_tool(b"D\n2\nn\n")
        self.assertBatch(run, [success(b"a.pcm", b"a.WAV"),
                               success(b"Mixed.Pcm", b"Mixed.WAV"),
                               success(b"A.B.PCM", b"A.B.WAV")])
        self.assertEqual(run.files(), ["A.B.WAV", "Mixed.WAV", "a.WAV"])
        for name, data in files.items():
            out = name.rsplit(".", 1)[0] + ".WAV"
            assert_wav(self, self.cwd / out, 22050, swapped(data))

    def test_percent_signs_are_printed_as_they_are(self):
        a = voice(13, 20)
        self.put("%n%s.PCM", a)
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [success(b"%n%s.PCM", b"%n%s.WAV")])
        assert_wav(self, self.cwd / "%n%s.WAV", 22050, swapped(a))

    @native_only("Shift_JIS file names need a Japanese locale")
    def test_backslash_byte_of_sjis_name_cuts_the_base_name(self):
        # ソ is 83 5C: the disc name holds the byte, the base name starts
        # after it.
        name = "ソAB.PCM".encode("cp932")
        self.assertEqual(name[:2], b"\x83\x5c")
        a = voice(14, 30)
        self.put(name, a)
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [success(name, b"AB.WAV")])
        self.assertEqual(run.files(), ["AB.WAV"])
        assert_wav(self, self.cwd / "AB.WAV", 22050, swapped(a))

    @native_only("Wine lists the names of a Linux folder in its own order")
    def test_files_are_taken_in_name_order(self):
        # Letters as upper case (before "_"), then byte by byte.
        in_order = [b"1.PCM", b"A.PCM", b"a_b.PCM", b"B.PCM", b"b2.PCM",
                    b"_Z.PCM"]
        for k, name in enumerate([b"b2.PCM", b"_Z.PCM", b"A.PCM", b"1.PCM",
                                  b"B.PCM", b"a_b.PCM"]):
            self.put(name, voice(30 + k, 8))
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertConsole(run, banner() + menu() + disc_question()
                           + rate_line(22050)
                           + b"".join(success(n, n[:-4] + b".WAV")
                                      for n in in_order))

    @native_only("Wine matches short names: *.PCM finds A.PCMX")
    def test_only_names_ending_in_pcm_are_searched(self):
        self.put("A.PCM", voice(15, 10))
        for other in ("A.PCMX", "APCM", "A.PC", "A.PCM.BAK", "E001.EPK"):
            self.put(other, b"\0\1\2\3")
        (self.disc / "SUB").mkdir()
        (self.disc / "SUB" / "C.PCM").write_bytes(b"\0\1")
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [success(b"A.PCM", b"A.WAV")])
        self.assertEqual(run.files(), ["A.WAV"])


class Failures(PcmCase):
    def test_every_file_failing_ends_with_status_1(self):
        self.put("ONE.PCM", b"\x01")
        self.put("EMPTY.PCM", b"")
        (self.disc / "DIR.PCM").mkdir()
        (self.disc / "DIR.PCM" / "INSIDE.PCM").write_bytes(b"\0\1\2\3")
        # Too long and empty: the name is looked at before the size.
        self.put("LONGERNAME.PCM", b"")
        run = self.run_tool(CHOOSE_PCM + b"y\n")
        self.assertBatch(run, [failure(b"ONE.PCM", X_ENDIAN),
                               failure(b"EMPTY.PCM", NO_MEMORY),
                               failure(b"DIR.PCM", NO_MEMORY),
                               failure(b"LONGERNAME.PCM", NAME_LONG)],
                         rate=18000,
                         reasons=[reason(b"DIR.PCM", b"a folder, not a file"),
                                  reason(b"EMPTY.PCM", b"the file is empty"),
                                  reason(b"LONGERNAME.PCM", b"the name is too long"),
                                  reason(b"ONE.PCM", b"no whole sample for ONE.WAV")])
        self.assertEqual(run.files(), [])

    def test_no_voice_file_on_the_disc(self):
        self.put("E001.EPK", b"\0" * 64)
        self.put("README.TXT", b"hello")
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertNoFile(run)

    def test_letter_without_a_folder(self):
        if not harness.WINE and os.path.isdir("/mnt/q"):
            self.skipTest("/mnt/q exists on this machine")
        self.put("A.PCM", voice(16, 10))
        run = self.run_tool(b"q\n2\nn\n")
        self.assertNoFile(run)

    @native_only("the drive table is Wine's own there")
    def test_drive_entry_that_is_not_a_folder(self):
        if os.path.isdir("/mnt/d"):
            self.skipTest("/mnt/d exists on this machine")
        self.unmap_drive("d")
        (self.prefix / "dosdevices" / "d:").write_bytes(b"not a folder")
        self.put("A.PCM", voice(17, 10))
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertNoFile(run)

    def test_output_name_taken_by_a_folder(self):
        b = voice(18, 64)
        self.put("A.PCM", voice(19, 64))
        self.put("B.PCM", b)
        folder = self.cwd / "A.WAV"
        folder.mkdir()
        (folder / "KEEP").write_bytes(b"kept")
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        in_the_way = (b"a folder of that name is in the way" if harness.WINE
                      else b"Is a directory")
        self.assertBatch(run, [failure(b"A.PCM", WRITE_FAIL),
                               success(b"B.PCM", b"B.WAV")],
                         reasons=[reason(b"A.WAV", in_the_way)])
        self.assertEqual(run.files(), ["A.WAV", "B.WAV"])
        self.assertTrue(folder.is_dir())
        self.assertEqual(sorted(os.listdir(folder)), ["KEEP"])
        self.assertEqual((folder / "KEEP").read_bytes(), b"kept")
        assert_wav(self, self.cwd / "B.WAV", 22050, swapped(b))

    @native_only("a file-size limit is set in a POSIX child")
    def test_write_cut_short_keeps_the_earlier_wav(self):
        self.put("A.PCM", voice(20, 4000))
        old = b"an earlier A.WAV, kept byte for byte\n"

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        for what, env in [("unnamed temporary file", None),
                          ("named temporary file", NAMED_TEMP)]:
            with self.subTest(what):
                (self.cwd / "A.WAV").write_bytes(old)
                run = self.run_tool(CHOOSE_PCM + b"n\n", env=env,
                                    preexec_fn=limit_file_size)
                self.assertBatch(run, [failure(b"A.PCM", WRITE_FAIL)],
                                 reasons=[reason(b"A.WAV", b"File too large")])
                self.assertEqual(run.files(), ["A.WAV"])
                self.assertEqual(run.read("A.WAV"), old)

    def test_file_shorter_than_its_listed_size(self):
        # A sysfs attribute is listed as a page long but reads a few bytes;
        # Wine follows the link too, so the .exe meets the same short read.
        attr = "/sys/devices/system/cpu/online"
        try:
            with open(attr, "rb") as f:
                content = f.read()
            listed = os.stat(attr).st_size
        except OSError:
            self.skipTest("no " + attr)
        if listed <= len(content):
            self.skipTest(attr + " reads as long as it is listed")
        os.symlink(attr, self.disc / "SHORT.PCM")
        self.put("A.PCM", voice(21, 10))
        run = self.run_tool(CHOOSE_PCM + b"n\n")
        self.assertBatch(run, [failure(b"SHORT.PCM", READ_FAIL),
                               success(b"A.PCM", b"A.WAV")],
                         reasons=[reason(b"SHORT.PCM",
                                         b"the file is shorter than its listed size")])
        self.assertEqual(run.files(), ["A.WAV"])

    @native_only("POSIX permissions")
    def test_file_that_cannot_be_opened(self):
        preexec, exe = self.as_nobody(self.disc, self.prefix, self.prefix / "dosdevices")
        os.chmod(self.cwd, 0o777)
        self.put("LOCKED.PCM", voice(22, 10))
        os.chmod(self.disc / "LOCKED.PCM", 0)
        # Empty: fails on its size before anything is opened.
        self.put("LOCKED0.PCM", b"")
        os.chmod(self.disc / "LOCKED0.PCM", 0)
        a = voice(23, 10)
        self.put("A.PCM", a)
        run = self.run_tool(CHOOSE_PCM + b"n\n", preexec_fn=preexec, exe=exe)
        not_found = (harness.PREFIX + sjis("ST_NOT_FOUND")
                     + b"> d:\\LOCKED.PCM\n")
        self.assertBatch(run, [failure(b"LOCKED.PCM", not_found),
                               failure(b"LOCKED0.PCM", NO_MEMORY),
                               success(b"A.PCM", b"A.WAV")],
                         reasons=[reason(b"LOCKED.PCM", b"Permission denied"),
                                  reason(b"LOCKED0.PCM", b"the file is empty")])
        self.assertEqual(run.files(), ["A.WAV"])
        assert_wav(self, self.cwd / "A.WAV", 22050, swapped(a))


if __name__ == "__main__":
    harness.main()
