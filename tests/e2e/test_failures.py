"""Failures told plainly, end to end: a batch in which files fail ends with
status 1, standard error gives the reason of each failed file and their
count, and where nothing is found it says what was looked for and the way
out.  Standard output stays byte for byte what it always was."""

import os
import pathlib
import random
import resource
import signal
import subprocess

import harness
import disc_image  # from tools/, which the harness puts on the path
import epk_format
from harness import banner, disc_question, err, menu, native_only, title

PCM = b"2\nn\n"
EPK = b"1\n"
NAMED_TEMP = {"ORUM_TEST_ONLY_NAMED_TEMP": "1"}
WRITE_FAIL = err("ST_WRITE_FAIL", b"in wav_out\n")
NO_FILE = err("ST_NO_FILE")
WAY_OUT = b"name the disc, its folder or its rip on the command line"


def tool_line(text):
    return b"orum-voice: " + text


def failure(name, message):
    return message + b"Failure > " + name + b"\n\n"


def voice(seed, size):
    return random.Random(seed).randbytes(size)


def lines(run):
    """Standard error as lines, the platform's line ends made plain."""
    return run.stderr.replace(b"\r\n", b"\n").splitlines()


def drive_hint(letter, prefix):
    """What standard error says of the drive `letter` without a folder, on
    POSIX with Wine's prefix `prefix` (None: none known)."""
    if harness.WINE:
        return tool_line(b"there is no drive " + letter + b":; " + WAY_OUT)
    mnt = b"/mnt/" + letter.lower()
    places = b"not " + mnt
    if prefix:
        shown = bytes(c if 0x20 <= c != 0x7F else ord("?") for c in os.fsencode(prefix))
        places = b"neither " + mnt + b" nor " + shown + b"/dosdevices/" + letter.lower() + b":"
    return tool_line(b"drive " + letter + b": is " + places + b"; link the disc there, or "
                     + WAY_OUT)


class Writes(harness.ToolCase):
    """No WAV file can be written: each failure is told with the system's
    reason, an earlier WAV file stays as it was and no temporary file is
    left behind, with the unnamed and with the named temporary file."""

    EARLIER = b"an earlier A.WAV, kept byte for byte\n"

    def setUp(self):
        super().setUp()
        # Each larger than the full disk below.
        self.put("A.PCM", voice(1, 100000))
        self.put("B.PCM", voice(2, 80000))

    def check_every_write_fails(self, run, why):
        self.assertConsole(run, banner() + menu() + disc_question() + b"22050Hz mode.\n\n"
                           + failure(b"A.PCM", WRITE_FAIL) + failure(b"B.PCM", WRITE_FAIL))
        self.assertEqual(lines(run), [tool_line(b"A.WAV: " + why), tool_line(b"B.WAV: " + why),
                                      tool_line(b"2 of 2 files failed")])
        self.assertEqual(run.status, 1)
        self.assertEqual(run.files(), ["A.WAV"])
        self.assertEqual(run.read("A.WAV"), self.EARLIER)

    @native_only("Wine's files are all writable to the user who runs it")
    def test_a_folder_that_the_user_cannot_write(self):
        preexec, exe = self.as_nobody(self.disc, self.prefix, self.prefix / "dosdevices")
        (self.cwd / "A.WAV").write_bytes(self.EARLIER)
        os.chmod(self.cwd, 0o755 if preexec else 0o555)
        self.addCleanup(os.chmod, self.cwd, 0o755)
        for what, env in [("unnamed temporary file", None), ("named temporary file", NAMED_TEMP)]:
            with self.subTest(what):
                run = self.run_tool(b"d\n" + PCM, env=env, preexec_fn=preexec, exe=exe)
                self.check_every_write_fails(run, b"Permission denied")

    def full_disk(self):
        """A folder on a file system of 64 KiB, and the reason that a write
        beyond it gets; without the right to mount, a file-size limit stands
        in for it (native only)."""
        folder = self.tmp / "full"
        folder.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs",
                                  os.fspath(folder)], stderr=subprocess.DEVNULL,
                                 timeout=30).returncode == 0
        if mounted:
            self.addCleanup(subprocess.run, ["umount", "-l", os.fspath(folder)], timeout=30)
            # ERROR_DISK_FULL in Wine's words (Windows: "There is not
            # enough space on the disk").
            why = b"Disk full" if harness.WINE else b"No space left on device"
            return folder, None, why
        if harness.WINE:
            self.skipTest("no tmpfs can be mounted here")

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))
        return folder, limit_file_size, b"File too large"

    def test_a_full_disk(self):
        self.cwd, preexec, why = self.full_disk()
        modes = [("named temporary file", NAMED_TEMP)]
        if not harness.WINE:  # Windows always writes through a named one
            modes.append(("unnamed temporary file", None))
        for what, env in modes:
            with self.subTest(what):
                (self.cwd / "A.WAV").write_bytes(self.EARLIER)
                run = self.run_tool(b"d\n" + PCM, env=env, preexec_fn=preexec)
                self.check_every_write_fails(run, why)

    def test_a_file_of_2_gib_or_more_on_a_full_disk(self):
        # Read a piece at a time, as any other: the write fails at the disk's
        # end, and the rest of the file is not read.
        path = self.disc / "HUGE.PCM"
        path.write_bytes(b"\x12\x34")
        try:
            os.truncate(path, 1 << 31)
        except OSError as e:
            self.skipTest("no sparse 2 GiB file here: %s" % e)
        os.unlink(self.disc / "A.PCM")
        os.unlink(self.disc / "B.PCM")
        self.cwd, preexec, why = self.full_disk()
        run = self.run_tool(b"d\n" + PCM, preexec_fn=preexec)
        self.assertConsole(run, banner() + menu() + disc_question() + b"22050Hz mode.\n\n"
                           + failure(b"HUGE.PCM", WRITE_FAIL))
        self.assertEqual(lines(run), [tool_line(b"HUGE.WAV: " + why),
                                      tool_line(b"1 of 1 file failed")])
        self.assertEqual((run.status, run.files()), (1, []))


    def test_a_disk_that_fills_part_way_through_a_movie(self):
        # The voices written before the disk filled stay; the one that did
        # not fit leaves no temporary file, and an earlier file of its name
        # stays as it was.
        os.unlink(self.disc / "A.PCM")
        os.unlink(self.disc / "B.PCM")
        parts = []
        for n in range(3):
            samples = bytes(random.Random(n).randrange(256) for _ in range(22000))
            chunks, _ = epk_format.voice_chunks(samples, bodies=(5880,))
            parts += [epk_format.filler(64, n)] + chunks
        self.put("E001.EPK", epk_format.movie(22050, parts))
        self.cwd, preexec, why = self.full_disk()
        if preexec:
            self.skipTest("a file-size limit fails the first voice already")
        modes = [("named temporary file", NAMED_TEMP)]
        if not harness.WINE:  # Windows always writes through a named one
            modes.append(("unnamed temporary file", None))
        for what, env in modes:
            with self.subTest(what):
                for f in self.cwd.iterdir():
                    f.unlink()
                (self.cwd / "E001_03.WAV").write_bytes(self.EARLIER)
                run = self.run_tool(b"d\n" + EPK, env=env)
                self.assertConsole(run, banner() + menu()
                                   + b"done > E001_01.WAV\ndone > E001_02.WAV\n"
                                   + failure(b"E001", WRITE_FAIL))
                self.assertEqual(lines(run), [tool_line(b"E001_03.WAV: " + why),
                                              tool_line(b"1 of 1 file failed")])
                self.assertEqual(run.status, 1)
                self.assertEqual(run.files(), ["E001_01.WAV", "E001_02.WAV", "E001_03.WAV"])
                self.assertEqual(run.read("E001_03.WAV"), self.EARLIER)
                self.assertEqual(len(run.read("E001_01.WAV")), 44 + 22000)


class Names(harness.ToolCase):
    def test_a_failed_file_is_named_in_utf8_and_safely(self):
        # Each empty, so each fails; under Wine the search gives the name in
        # the ANSI code page, and standard error turns it back into UTF-8.
        cases = [("a letter outside ASCII", "\u00e9.PCM".encode(), b"\xc3\xa9.PCM")]
        if not harness.WINE:
            cases.append(("an escape byte", b"A\x1b[2JB.PCM", b"A?[2JB.PCM"))
        for what, name, shown in cases:
            with self.subTest(what):
                self.put(name, b"")
                run = self.run_tool(b"d\n" + PCM)
                self.assertEqual(lines(run), [tool_line(shown + b": the file is empty"),
                                              tool_line(b"1 of 1 file failed")])
                self.assertEqual(run.status, 1)
                os.unlink(os.path.join(os.fsencode(self.disc), name))


class Letters(harness.ToolCase):
    """A drive letter with no folder behind it: the output of "no file" as
    ever, and on standard error where the letter was looked for."""

    def setUp(self):
        super().setUp()
        if not harness.WINE and os.path.isdir("/mnt/q"):
            self.skipTest("/mnt/q exists on this machine")
        self.put("A.PCM", voice(3, 10))
        self.put("E001.EPK", voice(4, 100))

    def test_an_unmapped_letter_in_either_batch(self):
        cases = [
            ("voice files, lower case", b"q\n" + PCM, banner() + menu() + disc_question()),
            ("movie files, upper case", b"Q\n" + EPK, banner() + menu()),
        ]
        for what, typed, head in cases:
            with self.subTest(what):
                run = self.run_tool(typed)
                self.assertConsole(run, head + NO_FILE)
                self.assertEqual(lines(run), [drive_hint(b"Q", self.prefix)])
                self.assertEqual(run.status, 255)
                self.assertEqual(run.files(), [])

    @native_only("Wine keeps its drives in its own prefix")
    def test_the_places_named_are_those_looked_up(self):
        home = self.tmp / "home"
        cases = [
            ("WINEPREFIX", {}, self.prefix),
            ("HOME without WINEPREFIX", {"WINEPREFIX": None, "HOME": os.fspath(home)},
             home / ".wine"),
            ("neither", {"WINEPREFIX": None, "HOME": None}, None),
            ("a prefix with control bytes", {"WINEPREFIX": os.fspath(home) + "\x1b[2J\x07"},
             os.fspath(home) + "\x1b[2J\x07"),
        ]
        for what, env, prefix in cases:
            with self.subTest(what):
                run = self.run_tool(b"q\n" + EPK, env=env)
                self.assertConsole(run, banner() + menu() + NO_FILE)
                self.assertEqual(lines(run), [drive_hint(b"Q", prefix)])
                self.assertEqual(run.status, 255)

    @native_only("Wine's files are all readable to the user who runs it")
    def test_a_folder_that_the_user_cannot_read(self):
        preexec, exe = self.as_nobody(self.prefix, self.prefix / "dosdevices")
        if not preexec:
            self.skipTest("root reads every folder")
        os.chmod(self.cwd, 0o777)
        os.chmod(self.disc, 0o700)
        run = self.run_tool(b"d\n" + EPK, preexec_fn=preexec, exe=exe)
        self.assertConsole(run, banner() + menu() + NO_FILE)
        self.assertEqual(lines(run), [tool_line(
            b"drive D: is " + os.fsencode(self.prefix) + b"/dosdevices/d:, which cannot be read: "
            b"Permission denied")])
        self.assertEqual(run.status, 255)

    def test_a_mapped_letter_says_nothing_more(self):
        run = self.run_tool(b"d\n" + EPK)
        self.assertNotIn(b"drive", run.stderr)
        self.assertEqual(run.status, 1)  # the movie file holds no voice


class TypedPaths(harness.ToolCase):
    """An answer at "drive letter >" that is a path, whatever its first
    character, ends the disc as an answer that is no letter does, and
    standard error says, as the one way out, that images and folders are
    named on the command line, with the options given.  Other answers
    longer than a letter get no hint; a refused one says what the prompt
    takes."""

    def test_answers(self):
        bad_drive = banner() + err("ST_BAD_DRIVE")
        quits = banner() + menu()
        (self.cwd / "stuff").mkdir()
        refused = b"is not an answer: the drive letter takes a letter (d for the drive D:)"
        cases = [
            # (what, typed, standard output, the lines of standard error)
            ("an image's name", b"sample-disc.iso\n1\n", bad_drive, [b"sample-disc.iso"]),
            ("a path", b"./disc/\n", bad_drive, [b"./disc/"]),
            ("a Windows path", b"C:\\rips\\game.cue\n0\n", bad_drive,
             [b"C:\\rips\\game.cue"]),
            ("a folder that is there", b"stuff\n0\n", bad_drive, [b"stuff"]),
            ("control bytes shown safely", b"./d\x1b]0;x\x07 y\n", bad_drive,
             [b'"./d?]0;x? y"']),
            ("a long path, shown up to its first 1024 bytes",
             b"/" + b"x" * 3000 + b"\n", bad_drive, [b"/" + b"x" * 1023]),
            ("a word that starts with the letter", b"dvd\n0\n", quits, []),
            ("a word with control bytes", b"d\x1b]0;x\x07 y\n0\n", quits, []),
            ("one letter", b"d\n0\n", quits, []),
            ("a drive with a colon", b"d:\n0\n", quits, []),
            ("a drive with its root", b"d:\\\n0\n", quits, []),
        ]
        for what, typed, out, paths in cases:
            with self.subTest(what):
                run = self.run_tool(typed)
                self.assertConsole(run, out)
                self.assertEqual(lines(run), [
                    tool_line(b"to read an image or a folder, name it on the command line: "
                              b"orum-voice " + shown) for shown in paths])
                self.assertEqual(run.files(), ["stuff"])

    def test_the_command_told_keeps_the_options(self):
        cases = [
            # (options, the command told before the path)
            (["-o", "voices"], b"orum-voice -o voices "),
            (["--pcm", "--output=my voices"], b'orum-voice -o "my voices" --pcm '),
            (["--movie", "-o", "x&y"], b'orum-voice -o "x&y" --movie '),
        ]
        if not harness.WINE:  # no folder of Windows takes a control character
            cases.append((["-o", "x\x1by"], b'orum-voice -o "x?y" '))
        for args, command in cases:
            with self.subTest(args=args):
                run = self.run_tool(b"sample-disc.iso\n2\nn\n", args=args)
                self.assertConsole(run, banner() + err("ST_BAD_DRIVE"))
                told = lines(run)
                self.assertEqual(told[-1], tool_line(
                    b"to read an image or a folder, name it on the command line: " + command
                    + b"sample-disc.iso"))
                self.assertEqual(run.status, 255)
                self.assertEqual(run.files(), [])  # the output folder taken away again

    def test_refused_answers_say_what_the_prompt_takes(self):
        cases = [
            (b"1\n", b'"1" is not an answer: the drive letter takes a letter (d for the drive D:)'),
            (b"\n", b"an empty line is not an answer: the drive letter takes a letter "
                    b"(d for the drive D:)"),
            (b"\x1b[2J\n", b'"?[2J" is not an answer: the drive letter takes a letter '
                            b"(d for the drive D:)"),
            (b"", b"the input ended at the drive letter (a letter, d for the drive D:)"),
        ]
        for typed, line in cases:
            with self.subTest(typed=typed):
                run = self.run_tool(typed)
                self.assertConsole(run, banner() + err("ST_BAD_DRIVE"))
                self.assertEqual(lines(run), [tool_line(line)])
                self.assertEqual(run.status, 255)


class OneFolderDown(harness.ToolCase):
    """A disc whose root holds no voice file, but one of its folders does:
    standard error says that only the root is searched and which folder
    holds them; only one level down is looked at."""

    def setUp(self):
        super().setUp()
        (self.disc / "AAA").mkdir()  # before the others, and holds none
        (self.disc / "AAA" / "README.TXT").write_bytes(b"hello")
        voices = self.disc / "VOICE"
        voices.mkdir()
        for n, name in enumerate(["A.PCM", "B.PCM", "C.PCM"]):
            (voices / name).write_bytes(voice(10 + n, 20))
        (voices / "FOLDER.PCM").mkdir()  # a folder is not a voice file
        (voices / "DEEP").mkdir()
        (voices / "DEEP" / "D.PCM").write_bytes(voice(20, 20))
        (voices / "DEEP" / "E001.EPK").write_bytes(voice(21, 20))
        movies = self.disc / "MOVIE"
        movies.mkdir()
        (movies / "E001.EPK").write_bytes(voice(22, 200))
        self.put("README.TXT", b"a disc's root without a voice file")

    def where(self, disc):
        """The disc as the line names it, and the path to type for a folder
        of its root (None in an image)."""
        sep = b"\\" if harness.WINE else b"/"
        if disc is None:
            if harness.WINE:
                return b"drive D:", b"D:\\"
            drive = os.fsencode(self.prefix / "dosdevices" / "d:")
            return b"drive D: (" + drive + b")", drive + sep
        named = os.fsencode(disc)
        return named, None if named.endswith(b".iso") else named + sep

    def hint(self, what, disc, folder, count, options=b""):
        """The line that names the folder that holds the files `what`
        ("*.PCM file"), in a command of the `options` given."""
        shown, root = self.where(disc)
        way = (b"copy that folder out of the image and name the copy" if root is None
               else b"name it on the command line: orum-voice " + options + root + folder)
        return tool_line(b"no " + what + b" in the root of " + shown
                         + b"; only the root is searched, and its folder " + folder + b" holds "
                         + count + b" of them: " + way)

    def test_the_folder_is_named(self):
        iso = self.tmp / "disc.iso"
        disc_image.make_iso(self.disc, iso, joliet=True)
        cases = [
            # (what, DISC, standard output before "no file")
            ("the drive", None, banner()),
            ("the folder named", self.disc, title()),
            ("an image", iso, title()),
        ]
        for what, disc, head in cases:
            for batch, typed, question, wildcard, folder, count in [
                    ("voices", PCM, disc_question(), b"*.PCM file", b"VOICE", b"3"),
                    ("movies", EPK, b"", b"E???.EPK file", b"MOVIE", b"1")]:
                with self.subTest(what=what, batch=batch):
                    args = [os.fspath(disc)] if disc else []
                    run = self.run_tool((b"" if disc else b"d\n") + typed, args=args)
                    self.assertConsole(run, head + menu() + question + NO_FILE)
                    self.assertEqual(lines(run), [self.hint(wildcard, disc, folder, count)])
                    self.assertEqual(run.status, 255)
                    self.assertEqual(run.files(), [])

    def test_no_folder_that_holds_them(self):
        for name in ("A.PCM", "B.PCM", "C.PCM"):
            (self.disc / "VOICE" / name).unlink()
        run = self.run_tool(b"d\n" + PCM)
        self.assertConsole(run, banner() + menu() + disc_question() + NO_FILE)
        shown, _ = self.where(None)
        self.assertEqual(lines(run), [tool_line(b"no *.PCM file in the root of " + shown
                                                + b", where the game's disc has them: name that "
                                                b"disc, a copy of its files or its rip")])
        self.assertEqual(run.status, 255)

    def test_a_listing_gets_the_same_hint(self):
        iso = self.tmp / "disc.iso"
        disc_image.make_iso(self.disc, iso, joliet=True)
        for disc in (self.disc, iso):
            for opts, what, folder, count in [
                    (["--pcm"], b"*.PCM file", b"VOICE", b"3"),
                    (["--movie"], b"E???.EPK file", b"MOVIE", b"1"),
                    # Movies first, as the listing goes.
                    ([], b"voice file (E???.EPK, *.PCM)", b"MOVIE", b"1")]:
                with self.subTest(disc=disc.name, opts=opts):
                    run = self.run_tool(b"", args=["--list"] + opts + [os.fspath(disc)])
                    self.assertEqual((run.status, run.stdout), (255, b""))
                    self.assertEqual(lines(run), [self.hint(
                        what, disc, folder, count,
                        b" ".join(o.encode() for o in opts + ["--list"]) + b" ")])


if __name__ == "__main__":
    harness.main()
