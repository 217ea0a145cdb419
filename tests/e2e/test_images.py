"""The disc named on the command line: a folder, an ISO 9660 image, a raw
image or a CUE sheet, each made by real tools from a disc folder, against
the same disc read through a drive letter; the output folder; the usage;
the discs that are no disc; names on images; files that an image cannot
give whole.
"""

import os
import pathlib
import re
import resource
import shutil
import subprocess
import tempfile

import harness
import disc_image  # from tools/, which the harness puts on the path
from harness import blocks, disc_question, err, menu, native_only, title

sample_disc = harness.load_tool_script("make-sample-disc")

EPK = b"1\n"
PCM = b"2\nn\n"
PCM_HEAD = disc_question() + b"22050Hz mode.\n\n"
BAD_DRIVE = err("ST_BAD_DRIVE")
READ_FAIL = err("ST_READ_FAIL", b"in fread_chk\n")
USAGE_HEAD = (b"usage: orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list]"
              b" [DISC...]\n")


def extents(iso):
    """{name: (first block, size)} of the ISO names in the root of `iso`,
    as genisoimage's isoinfo lists them."""
    out = subprocess.run(["isoinfo", "-l", "-i", os.fspath(iso)], check=True,
                         capture_output=True).stdout.decode()
    found = {}
    for m in re.finditer(r"^-\S*\s+\d+\s+\d+\s+\d+\s+(\d+) .*?\[\s*(\d+) \d+\]\s+(\S+);1",
                         out, re.M):
        found[m.group(3)] = (int(m.group(2)), int(m.group(1)))
    return found


def cut(src, dst, size):
    with open(src, "rb") as f:
        data = f.read(size)
    with open(dst, "wb") as f:
        f.write(data)


def volume_blocks(iso):
    """The volume space size of the primary descriptor of `iso`, in blocks."""
    with open(iso, "rb") as f:
        f.seek(16 * 2048 + 80)
        return int.from_bytes(f.read(4), "little")


def cut_short_line(image, short, takes, holds):
    """The line that tells, before any file, that `image` is cut short."""
    return (b"orum-voice: %s: the image is cut short by %d bytes: its volume takes %d, the file "
            b"holds %d; the files that lie past its end cannot be converted: download it or "
            b"rip the disc again\n" % (os.fsencode(image), short, takes, holds))


# How a folder of -o that cannot be made or entered is told to end.
WAY_OUT_OF_DIR = b"; name another folder with -o\n"


class ImageCase(harness.ToolCase):
    """A test whose images are built once for the class, in `cls.store`."""

    @classmethod
    def setUpClass(cls):
        cls.store = pathlib.Path(tempfile.mkdtemp(prefix="orum-images-"))
        cls.make(cls.store)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.store, True)

    @classmethod
    def make(cls, store):
        pass

    @classmethod
    def make_sample(cls, store):
        """The sample disc as the folder `cls.folder` and its ISO
        `cls.iso`, in `store`."""
        cls.folder = store / "disc"
        sample_disc.small_disc(cls.folder)
        cls.iso = store / "disc.iso"
        disc_image.make_iso(cls.folder, cls.iso)

    def run_in(self, where, typed, *args):
        """Runs the tool in a fresh current folder `where` (under the test's
        scratch folder) with `args`."""
        self.cwd = self.tmp / where
        self.cwd.mkdir()
        return self.run_tool(typed, args=[os.fspath(a) for a in args])

    def errors(self, run):
        return run.stderr.replace(b"\r\n", b"\n") if harness.WINE else run.stderr

    def wavs(self, run, folder=None):
        folder = folder or run.cwd
        return {p.name: p.read_bytes() for p in folder.iterdir()}

    @classmethod
    def image_bytes(cls):
        return {p.name: p.read_bytes() for p in cls.store.iterdir() if p.is_file()}

    def check_same_as_folder(self, typed, head, folder, kinds, reasons=()):
        """Each DISC of `kinds` ({what: path}) gives the console output,
        the reasons on standard error (harness.assert_reasons) and the WAV
        files of `folder` read through the drive letter, and no image is
        written: the store's files stay as `cls.made` took them when they
        were made."""
        self.map_drive("d", folder)
        ref = self.run_in("by-drive", b"d\n" + typed)
        ref_out = self.console(ref)
        start = harness.banner() + menu() + head
        self.assertEqual(ref_out[:len(start)], start, ref.told())
        ref_blocks = blocks(ref_out[len(start):])
        harness.assert_reasons(self, ref, reasons, len(ref_blocks))
        ref_files = self.wavs(ref)
        self.assertGreater(len(ref_files), 1)
        self.unmap_drive("d")  # the DISC alone is read
        for n, (kind, disc) in enumerate(kinds.items()):
            with self.subTest(kind):
                run = self.run_in("run%d" % n, typed, disc)
                out = self.console(run)
                start = title() + menu() + head
                self.assertEqual(out[:len(start)], start, run.told())
                self.assertEqual(blocks(out[len(start):]), ref_blocks, run.told())
                harness.assert_reasons(self, run, reasons, len(ref_blocks))
                self.assertEqual(self.wavs(run), ref_files)
        self.assertEqual(self.image_bytes(), self.made, "an image was written")

    def assertOneComplaint(self, run, about):
        """One line on standard error, naming `about` and a reason."""
        line = self.errors(run)
        self.assertTrue(line.startswith(b"orum-voice: " + os.fsencode(about) + b": "), line)
        self.assertTrue(line.endswith(b"\n") and line.count(b"\n") == 1, line)
        self.assertGreater(len(line), len(b"orum-voice: : \n") + len(os.fsencode(about)))

    def assertSheetsRefused(self, names, check):
        """For each of `names`, a sheet in a folder of its own names it as
        its image: the tool ends as for a bad disc, with one complaint and
        no file, and `check(name, run)` looks at what is left."""
        sheets = self.tmp / "sheets"
        for n, name in enumerate(names):
            with self.subTest(name):
                sheet = sheets / ("s%d.cue" % n)
                disc_image.write_cue(sheet, name, mode=1, sector=2048)
                run = self.run_in("run%d" % n, PCM, sheet)
                self.assertConsole(run, title() + BAD_DRIVE)
                self.assertEqual(run.status, 255)
                self.assertOneComplaint(run, sheet)
                check(name, run)
                self.assertEqual(run.files(), [])


class SameAsTheFolder(ImageCase):
    """Every kind of DISC gives the console output and the WAV files of the
    same disc read through the drive letter."""

    @classmethod
    def make(cls, store):
        folder = store / "disc"
        sample_disc.small_disc(folder)
        # A folder that the search finds too, listed with size 0.
        (folder / "E003.EPK").mkdir()
        (folder / "E003.EPK" / "INSIDE.PCM").write_bytes(b"\x01\x02" * 100)
        kinds = {"folder": folder, "folder/": os.fspath(folder) + os.sep}
        for tool in ("genisoimage", "xorriso"):
            for joliet in (True, False):
                iso = store / ("%s%s.iso" % (tool, "-J" if joliet else ""))
                disc_image.make_iso(folder, iso, joliet=joliet, tool=tool)
                kinds[iso.name] = iso
        iso = store / "genisoimage-J.iso"
        for mode, sector, pregap in [(1, 2352, 0), (2, 2352, 0), (1, 2448, 0), (2, 2448, 0),
                                     (1, 2352, 150)]:
            stem = "mode%d-%d%s" % (mode, sector, "-pregap" if pregap else "")
            disc_image.wrap_raw(iso, store / (stem + ".bin"), mode, sector, pregap)
            disc_image.write_cue(store / (stem + ".cue"), stem + ".bin", mode, sector, pregap)
            kinds[stem + ".cue"] = store / (stem + ".cue")
            if not pregap:
                kinds[stem + ".bin"] = store / (stem + ".bin")
        cls.folder = folder
        cls.kinds = kinds
        cls.made = cls.image_bytes()

    def check_batch(self, typed, head, reasons=()):
        self.check_same_as_folder(typed, head, self.folder, self.kinds, reasons)

    def test_movie_batch(self):
        # The folder E003.EPK fails, in every kind of disc.
        self.check_batch(EPK, b"", [b"orum-voice: E003.EPK: a folder, not a file"])

    def test_voice_batch(self):
        self.check_batch(PCM, PCM_HEAD)

    def test_quitting_at_the_menu_writes_nothing(self):
        run = self.run_in("quit", b"0\n", self.kinds["mode1-2352.cue"])
        self.assertConsole(run, title() + menu())
        self.assertEqual((run.status, run.files()), (0, []))


class OutputFolder(ImageCase):
    @classmethod
    def make(cls, store):
        cls.make_sample(store)

    def folder_line(self, folder):
        """The line that names the output folder `folder`, absolute, as the
        system writes it."""
        where = os.fspath(folder.resolve())
        if harness.WINE:  # Wine's Z: is /
            where = "Z:" + where.replace("/", "\\")
        return b"orum-voice: the WAV files go into " + where.encode() + b"\n"

    def assertFolderNamed(self, run, folder):
        self.assertEqual(self.errors(run), self.folder_line(folder))

    def test_made_with_its_parents_and_the_console_unchanged(self):
        plain = self.run_in("plain", PCM, self.iso)
        self.assertEqual(plain.stderr, b"")
        for n, args in enumerate([["-o", "a/b/c"], ["--output", "a/b/c"],
                                  ["--output=a/b/c"], ["-oa/b/c"], ["-o", "a/b/c/"],
                                  ["-o", "./a/../a/b/c"]]):
            with self.subTest(args=args):
                run = self.run_in("run%d" % n, PCM, self.iso, *args)
                self.assertEqual(run.stdout, plain.stdout)
                self.assertFolderNamed(run, run.cwd / "a" / "b" / "c")
                self.assertEqual(run.status, 0)
                self.assertEqual(run.files(), ["a"])
                self.assertEqual(self.wavs(run, run.cwd / "a" / "b" / "c"), self.wavs(plain))

    def test_the_folder_is_named_before_the_dialogue(self):
        plain = self.run_in("plain", PCM, self.iso)
        self.cwd = self.tmp / "merged"
        self.cwd.mkdir()
        run = self.run_tool(PCM, args=["-o", "out", os.fspath(self.iso)], merged=True)
        self.assertEqual(self.console(run),
                         self.folder_line(self.cwd / "out") + self.console(plain))

    def test_the_drive_question_with_an_output_folder(self):
        self.map_drive("d", self.store / "disc")
        plain = self.run_in("plain", b"d\n" + PCM)
        run = self.run_in("out", b"d\n" + PCM, "-o", "out")
        self.assertEqual(run.stdout, plain.stdout)
        self.assertFolderNamed(run, run.cwd / "out")
        self.assertEqual(run.files(), ["out"])
        self.assertEqual(self.wavs(run, run.cwd / "out"), self.wavs(plain))

    def test_a_drive_as_disc(self):
        """D:, d:\\ and D:/ name the drive that the answer d names, on
        every system; one that stands for no folder is refused with the
        drive's hint."""
        self.map_drive("d", self.store / "disc")
        by_drive = self.run_in("by-drive", b"d\n" + PCM)
        for n, disc in enumerate(["D:", "d:\\", "D:/"]):
            with self.subTest(disc):
                run = self.run_in("run%d" % n, PCM, disc)
                self.assertEqual(self.console(run), title()
                                 + self.console(by_drive)[len(harness.banner()):])
                self.assertEqual(self.wavs(run), self.wavs(by_drive))
                self.assertEqual((run.status, run.stderr), (0, b""))
        self.unmap_drive("q")
        run = self.run_in("no-drive", PCM, "q:")
        self.assertConsole(run, title() + BAD_DRIVE)
        # One line, which names the drive once, as the answer q would.
        line = self.errors(run)
        self.assertEqual(line.count(b"\n"), 1, line)
        self.assertRegex(line, rb"^orum-voice: (drive Q: is |there is no drive Q:; )")

    def test_an_existing_folder_is_used(self):
        plain = self.run_in("plain", PCM, self.iso)
        self.cwd = self.tmp / "there"
        (self.cwd / "out").mkdir(parents=True)
        (self.cwd / "out" / "KEEP.TXT").write_bytes(b"kept")
        run = self.run_tool(PCM, args=["-o", "out", os.fspath(self.iso)])
        self.assertEqual(run.status, 0)
        self.assertFolderNamed(run, self.cwd / "out")
        found = self.wavs(run, self.cwd / "out")
        self.assertEqual(found.pop("KEEP.TXT"), b"kept")
        self.assertEqual(found, self.wavs(plain))

    def test_a_run_that_writes_nothing_leaves_no_folder_it_made(self):
        self.cwd = self.tmp / "nothing"
        (self.cwd / "there").mkdir(parents=True)
        cases = [
            # (what, -o, typed, status, what stays)
            ("the answer 0", "new/sub", b"0\n", 0, ["there"]),
            ("a refused answer", "new/sub", b"7\n", 255, ["there"]),
            ("no voice file", "new", b"1\n", 255, ["there"]),
            ("a folder that was there", "there", b"0\n", 0, ["there"]),
            ("inside a folder that was there", "there/new/", b"0\n", 0, ["there"]),
        ]
        for what, out, typed, status, stays in cases:
            with self.subTest(what):
                # An empty disc folder for the movies: no voice file.
                disc = self.disc if typed == b"1\n" else self.iso
                run = self.run_tool(typed, args=["-o", out, os.fspath(disc)])
                self.assertEqual(run.status, status, run.told())
                self.assertEqual(run.files(), stays)
                self.assertEqual(list((self.cwd / "there").iterdir()), [])

    def test_a_folder_that_cannot_be_made(self):
        self.cwd = self.tmp / "blocked"
        self.cwd.mkdir()
        (self.cwd / "file").write_bytes(b"x")
        for target in ("file", "file/sub"):
            with self.subTest(target):
                run = self.run_tool(PCM, args=["-o", target, os.fspath(self.iso)])
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.status, 255)
                self.assertOneComplaint(run, target)
                self.assertTrue(self.errors(run).endswith(WAY_OUT_OF_DIR), run.stderr)
                self.assertEqual(run.files(), ["file"])

    def test_a_discs_folder_that_cannot_be_made(self):
        """Of several discs, the one whose folder inside DIR is taken by a
        file is told with the way out; the other is done."""
        self.cwd = self.tmp / "taken"
        (self.cwd / "out").mkdir(parents=True)
        (self.cwd / "out" / "one").write_bytes(b"x")
        shutil.copy(self.iso, self.tmp / "one.iso")
        shutil.copy(self.iso, self.tmp / "two.iso")
        run = self.run_tool(b"", args=["--pcm", "-o", "out", os.fspath(self.tmp / "one.iso"),
                                       os.fspath(self.tmp / "two.iso")])
        self.assertEqual(run.status, 255)
        first = self.errors(run).split(b"\n")[0] + b"\n"
        self.assertTrue(first.startswith(b"orum-voice: "), first)
        self.assertTrue(first.endswith(WAY_OUT_OF_DIR), first)
        self.assertEqual(sorted(p.name for p in (self.cwd / "out").iterdir()), ["one", "two"])

    def test_a_bad_disc_wins_over_a_bad_folder(self):
        self.cwd = self.tmp / "blocked"
        self.cwd.mkdir()
        (self.cwd / "file").write_bytes(b"x")
        run = self.run_tool(PCM, args=["-o", "file/sub", "missing.iso"])
        self.assertConsole(run, title() + BAD_DRIVE)
        self.assertEqual(run.status, 255)
        self.assertOneComplaint(run, "missing.iso")


class CommandLine(ImageCase):
    def test_help(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                run = self.run_in(flag, b"", flag, "ignored.iso")
                out = self.console(run)
                self.assertTrue(out.startswith(USAGE_HEAD), out)
                for word in (b"--output DIR", b"--version", b"DISC", b"CUE"):
                    self.assertIn(word, out)
                self.assertEqual((run.status, run.stderr, run.files()), (0, b"", []))

    def test_help_explains_the_prompts_and_menu_a_session_shows(self):
        """Each prompt that --help explains, and each menu number, is one
        that a whole session on the drive shows."""
        told = self.console(self.run_in("help", b"", "--help"))
        answers = next(p for p in told.split(b"\n\n") if b"the answers" in p)
        prompts = re.findall(rb"^  (\S[^\n]*?>) ", answers, re.M)
        numbers = re.findall(rb"^  (?:\S[^\n]*?>)?\s+([0-9]) ", answers, re.M)
        self.assertEqual(len(prompts), 3, answers)
        self.assertEqual(sorted(numbers), [b"0", b"1", b"2"], answers)
        self.put("A.PCM", b"\x00\x01")
        session = self.console(self.run_in("session", b"d\n2\nn\n"))
        for prompt in prompts:
            self.assertRegex(session, rb"[\n ]" + re.escape(prompt) + rb"\n")
        for n in numbers:
            self.assertIn(b"\n" + n + b" : ", session)

    def test_version(self):
        run = self.run_in("v", b"", "--version")
        self.assertConsole(run, b"orum-voice 1.01\n")
        self.assertEqual((run.status, run.stderr), (0, b""))

    def test_usage_errors(self):
        for n, args in enumerate([["-x"], ["--bogus", "--help"], ["-o"], ["d", "--output"],
                                  ["-o", "x", "-o", "y"], ["--pcm", "a.iso", "--pcm"],
                                  ["--list", "--list"], ["--movie", "--lsit"],
                                  ["--disc4="], ["--disc4"], ["--disc4=a", "--disc4=a"],
                                  ["-o", "", "d"], ["--output="], [""], ["--", ""]]):
            with self.subTest(args=args):
                run = self.run_in("run%d" % n, b"d\n0\n", *args)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.status, 2)
                first, _, rest = self.errors(run).partition(b"\n")
                self.assertTrue(first.startswith(b"orum-voice: "), first)
                self.assertEqual(rest, USAGE_HEAD
                                 + b"Try 'orum-voice --help' for more information.\n")
                self.assertEqual(run.files(), [])

    def test_names_typed_with_control_bytes_are_shown_safely(self):
        """A name pasted with an escape sequence in it is named on standard
        error with '?' for each control byte, in each complaint that names
        what was typed."""
        (self.tmp / "blocked").write_bytes(b"x")
        escape = "\x1b[2J\x1b]0;x\x07"
        shown = b"?[2J?]0;x?"
        cases = [
            ("a disc that is not there", ["lost" + escape + ".iso"],
             b"orum-voice: lost" + shown + b".iso: "),
            ("an output folder that cannot be made",
             ["-o", os.fspath(self.tmp / "blocked" / escape),
              os.fspath(self.disc)],
             b"orum-voice: " + os.fsencode(self.tmp / "blocked") + b"/" + shown + b": "),
            ("an unknown option", ["-" + escape], b"orum-voice: unknown option '-" + shown + b"'"),
        ]
        for n, (what, args, head) in enumerate(cases):
            with self.subTest(what):
                err = self.errors(self.run_in("run%d" % n, b"0\n", *args))
                self.assertTrue(err.startswith(head), err)
                self.assertNotIn(b"\x1b", err)
                self.assertNotIn(b"\x07", err)

    def test_double_dash_ends_the_options(self):
        run = self.run_in("dash", b"", "--", "-o")
        self.assertConsole(run, title() + BAD_DRIVE)
        self.assertOneComplaint(run, "-o")


class BadDiscs(ImageCase):
    @classmethod
    def make(cls, store):
        folder = store / "disc"
        folder.mkdir()
        (folder / "A.PCM").write_bytes(bytes(range(256)) * 40)
        iso = store / "good.iso"
        disc_image.make_iso(folder, iso, joliet=False)
        data = iso.read_bytes()
        bad = {}
        (store / "text.iso").write_bytes(b"just some text\r\nand more\r\n")
        bad["a text file"] = store / "text.iso"
        (store / "empty.iso").write_bytes(b"")
        bad["an empty file"] = store / "empty.iso"
        cut(iso, store / "cut.iso", 16 * 2048 + 100)
        bad["cut inside the volume descriptor"] = store / "cut.iso"
        root = data[32768 + 156:32768 + 156 + 34]
        root_block = int.from_bytes(root[2:6], "little")
        cut(iso, store / "no-root.iso", root_block * 2048)
        bad["cut before the root directory"] = store / "no-root.iso"
        far = bytearray(data)
        far[32768 + 158:32768 + 166] = (10 ** 6).to_bytes(4, "little") + (10 ** 6).to_bytes(4, "big")
        (store / "far-root.iso").write_bytes(far)
        bad["a root directory outside the image"] = store / "far-root.iso"
        disc_image.wrap_raw(iso, store / "good.bin")
        cut(store / "good.bin", store / "cut.bin", 2352 * 16 + 500)
        bad["a raw image cut short"] = store / "cut.bin"
        cut(store / "good.bin", store / "no-root.bin", root_block * 2352)
        bad["a raw image cut before the root directory"] = store / "no-root.bin"
        (store / "audio.cue").write_text('FILE "good.bin" BINARY\n  TRACK 01 AUDIO\n'
                                         '    INDEX 01 00:00:00\n')
        bad["a sheet without a data track"] = store / "audio.cue"
        disc_image.write_cue(store / "lost.cue", "lost.bin")
        bad["a sheet whose image is missing"] = store / "lost.cue"
        (store / "sheets").mkdir()
        disc_image.write_cue(store / "sheets" / "away.cue", "../none/lost.bin")
        bad["a sheet whose image is missing up its path"] = store / "sheets" / "away.cue"
        disc_image.write_cue(store / "escape.cue", "\x1b[2J\x1b]0;x\x07\rlost.bin")
        bad["a sheet whose image name holds control characters"] = store / "escape.cue"
        bad["a missing file"] = store / "missing.iso"
        cls.bad = bad

    def test_no_disc_makes_nothing(self):
        for n, (what, disc) in enumerate(self.bad.items()):
            with self.subTest(what):
                run = self.run_in("run%d" % n, PCM, "-o", "out", disc)
                self.assertConsole(run, title() + BAD_DRIVE)
                self.assertEqual(run.status, 255)
                self.assertOneComplaint(run, disc)
                self.assertEqual(run.files(), [])

    def test_the_title_comes_before_the_complaint(self):
        # With both streams in one pipe or file (2>&1), what standard output
        # holds goes out before the complaint on standard error.
        self.cwd = self.tmp / "merged"
        self.cwd.mkdir()
        run = self.run_tool(PCM, args=["missing.iso"], merged=True)
        out = self.console(run)
        head = title() + BAD_DRIVE + b"orum-voice: missing.iso: "
        self.assertEqual(out[:len(head)], head)
        self.assertEqual(out[len(head):].count(b"\n"), 1, out)
        self.assertEqual(run.status, 255)

    @native_only("Wine's files are all readable to the user who runs it")
    def test_a_folder_or_an_image_that_cannot_be_read(self):
        preexec, exe = self.as_nobody()
        locked = self.tmp / "locked"
        shutil.copytree(self.store / "disc", locked)
        shutil.copy(self.store / "good.iso", self.tmp / "locked.iso")
        for n, disc in enumerate([locked, self.tmp / "locked.iso"]):
            with self.subTest(disc.name):
                os.chmod(disc, 0)
                self.cwd = self.tmp / ("run%d" % n)
                self.cwd.mkdir()
                os.chmod(self.cwd, 0o777)
                run = self.run_tool(PCM, preexec_fn=preexec, exe=exe,
                                    args=["-o", "out", os.fspath(disc)])
                self.assertConsole(run, title() + BAD_DRIVE)
                self.assertEqual(run.status, 255)
                self.assertOneComplaint(run, disc)
                self.assertIn(b"Permission denied", run.stderr)
                self.assertEqual(run.files(), [])
                os.chmod(disc, 0o755)

    def test_the_reason_is_told(self):
        not_an_image = (b": not a disc image that the tool reads (no ISO 9660 volume descriptor); "
                        b"it reads a disc's folder or drive, ISO (.iso), BIN/CUE (.cue), raw BIN, "
                        b"IMG or MDF images, and CloneCD (.ccd), Alcohol 120% (.mds), Nero (.nrg) "
                        b"and cdrdao (.toc) rips, and ECM (.ecm) images\n")
        volume = len((self.store / "good.iso").read_bytes())
        held = (self.store / "no-root.iso").stat().st_size
        # A raw image's volume takes 2352 bytes a block.
        raw_volume = len((self.store / "good.bin").read_bytes())
        self.assertEqual(raw_volume, volume // 2048 * 2352)
        raw_held = (self.store / "no-root.bin").stat().st_size
        cases = [("text.iso", not_an_image),
                 ("cut.iso", b": the image is cut short: it ends at byte %d, inside its volume "
                             b"descriptor; download it or rip the disc again\n" % (16 * 2048 + 100)),
                 ("empty.iso", b": the file is empty: an image cut short to nothing, or none at "
                               b"all; download it or rip the disc again\n"),
                 ("no-root.iso", b": the image is cut short by %d bytes: its volume takes %d, the "
                                 b"file holds %d; download it or rip the disc again\n"
                                 % (volume - held, volume, held)),
                 ("no-root.bin", b": the image is cut short by %d bytes: its volume takes %d, the "
                                 b"file holds %d; download it or rip the disc again\n"
                                 % (raw_volume - raw_held, raw_volume, raw_held)),
                 ("audio.cue", b": read as a CUE sheet: no data track in the cue sheet; give the "
                               b"rip's own sheet or its image instead\n"),
                 # The sheet's text is shown without its control characters.
                 ("escape.cue", b": ?[2J?]0;x??lost.bin: "),
                 # The path that was tried, from the sheet's folder.
                 ("sheets/away.cue", rb": \.\./none/lost\.bin: \S*sheets[/\\]\.\.[/\\]none"
                                     rb"[/\\]lost\.bin: ")]
        for name, reason in cases:
            with self.subTest(name):
                run = self.run_in(name.replace("/", "-"), PCM, self.store / name)
                line = self.errors(run)
                self.assertRegex(line, reason if name == "sheets/away.cue" else re.escape(reason))
                self.assertIsNone(re.search(rb"[\x00-\x1f\x7f]", line[:-1]), line)


class Names(ImageCase):
    @classmethod
    def make(cls, store):
        cls.samples = {}
        folder = store / "names"
        folder.mkdir()
        for n, name in enumerate(["low.pcm", "Mixed.Pcm", "UP.PCM", "\u00e9t\u00e9.PCM",
                                  "\u97f3\u58f0.PCM", "other.txt"]):
            data = bytes((n + i) % 251 for i in range(1000 + 2 * n))
            (folder / name).write_bytes(data)
            cls.samples[name] = data
        cls.joliet = store / "names.iso"
        disc_image.make_iso(folder, cls.joliet)
        cls.plain = store / "plain.iso"
        disc_image.make_iso(folder, cls.plain, joliet=False)

    def converted(self, run):
        """The names of the WAV files as the console shows them, sorted."""
        out = self.console(run)
        names = re.findall(rb"done > ([^\n]*)\n", out)
        self.assertEqual(run.status, 0)
        return sorted(names)

    def test_lowercase_joliet_names_are_found(self):
        run = self.run_in("joliet", PCM, self.joliet)
        names = self.converted(run)
        for name in (b"low.WAV", b"Mixed.WAV", b"UP.WAV"):
            self.assertIn(name, names)
        self.assertIn("low.WAV", run.files())
        # The samples of low.pcm, turned little-endian.
        want = self.samples["low.pcm"]
        swapped = bytes(b for i in range(0, len(want), 2) for b in (want[i + 1], want[i]))
        self.assertEqual(run.read("low.WAV")[44:], swapped)

    def test_iso_names_without_joliet(self):
        run = self.run_in("plain", PCM, self.plain)
        names = self.converted(run)
        for name in (b"LOW.WAV", b"MIXED.WAV", b"UP.WAV"):
            self.assertIn(name, names)

    def test_names_in_other_scripts(self):
        run = self.run_in("scripts", PCM, self.joliet)
        names = self.converted(run)
        if harness.WINE:
            # Code page 1252 holds the accents, not the Japanese name,
            # which is left out, and told.
            expected = [b"Mixed.WAV", b"UP.WAV", "\u00e9t\u00e9.WAV".encode("cp1252"),
                        b"low.WAV"]
            told = ("orum-voice: \u97f3\u58f0.PCM: the name cannot be written in this "
                    "system's code page (1252); left out\n").encode()
        else:
            expected = [b"Mixed.WAV", b"UP.WAV", b"low.WAV", "\u00e9t\u00e9.WAV".encode(),
                        "\u97f3\u58f0.WAV".encode()]
            told = b""
        self.assertEqual(names, sorted(expected))
        self.assertIn("\u00e9t\u00e9.WAV", run.files())
        self.assertEqual(self.errors(run), told)

    def test_a_folder_name_outside_the_code_page_is_told(self):
        # The disc as a folder, or behind a drive letter: Windows lists its
        # names in the ANSI code page (1252 under Wine here), which holds no
        # Japanese.
        self.map_drive("d", self.store / "names")
        for where, typed, args in (("folder", PCM, [self.store / "names"]),
                                   ("drive", b"d\n" + PCM, [])):
            with self.subTest(where):
                run = self.run_in(where, typed, *args)
                names = self.converted(run)
                if harness.WINE:
                    self.assertEqual(names, sorted([b"Mixed.WAV", b"UP.WAV", b"low.WAV",
                                                    "\u00e9t\u00e9.WAV".encode("cp1252")]))
                    self.assertEqual(self.errors(run),
                                     "orum-voice: \u97f3\u58f0.PCM: the name cannot be written in "
                                     "this system's code page (1252); left out\n".encode())
                    self.assertNotIn(b"Failure", run.stdout)
                else:
                    self.assertIn("\u97f3\u58f0.WAV".encode(), names)
                    self.assertEqual(run.stderr, b"")

    def test_a_name_that_no_windows_folder_holds(self):
        # POSIX keeps "C:VOICE.PCM" as a name like any other; on Windows
        # "C:VOICE.WAV" would be a file on drive C, outside the output
        # folder, so there the name is left out.
        folder = self.tmp / "colon-disc"
        folder.mkdir()
        for name in ("CXVOICE.PCM", "KEEP.PCM"):
            (folder / name).write_bytes(bytes(range(200)) * 5)
        iso = self.tmp / "colon.iso"
        disc_image.make_iso(folder, iso)
        data = iso.read_bytes()
        for plain in (b"CXVOICE.PCM", "CXVOICE.PCM".encode("utf-16-be")):
            self.assertEqual(data.count(plain), 1)
            data = data.replace(plain, plain.replace(b"X", b":", 1))
        iso.write_bytes(data)
        on_drive_c = self.prefix / "drive_c" / "VOICE.WAV"
        self.addCleanup(lambda: on_drive_c.unlink() if on_drive_c.exists() else None)
        run = self.run_in("run", PCM, "-o", "out", iso)
        names = self.converted(run)
        self.assertEqual(run.files(), ["out"])
        if harness.WINE:
            self.assertEqual(names, [b"KEEP.WAV"])
            self.assertEqual(sorted(self.wavs(run, run.cwd / "out")), ["KEEP.WAV"])
            self.assertFalse(on_drive_c.exists(), "written on drive C")
            self.assertEqual(self.errors(run).splitlines()[-1],
                             b"orum-voice: C:VOICE.PCM: no folder of Windows can hold a file "
                             b"of this name; left out")
        else:
            self.assertEqual(names, [b"C:VOICE.WAV", b"KEEP.WAV"])
            self.assertEqual(sorted(self.wavs(run, run.cwd / "out")),
                             ["C:VOICE.WAV", "KEEP.WAV"])

    @native_only("Japanese names are left out in code page 1252")
    def test_names_of_260_bytes_or_more_are_left_out(self):
        # Joliet names of 89 and 90 characters, each "a" of the folder
        # turned into "\u3042" (three bytes in UTF-8) in the image: 259 and
        # 260 bytes, the longest name that the search can give and one more.
        folder = self.tmp / "long-disc"
        folder.mkdir()
        for name in ("a" * 85 + ".PCM", "a" * 85 + "X.PCM", "KEEP.PCM"):
            (folder / name).write_bytes(b"\x01\x02" * 10)
        iso = self.tmp / "long.iso"
        subprocess.run(["genisoimage", "-quiet", "-J", "-joliet-long", "-o", iso, folder],
                       check=True)
        data = iso.read_bytes()
        plain = ("a" * 85).encode("utf-16-be")
        self.assertEqual(data.count(plain), 2)
        iso.write_bytes(data.replace(plain, ("\u3042" * 85).encode("utf-16-be")))
        run = self.run_in("run", PCM, iso)
        out = self.console(run)
        longest = ("\u3042" * 85 + ".PCM").encode()
        self.assertEqual(len(longest), 259)
        self.assertIn(err("ST_NAME_LONG") + b"Failure > " + longest + b"\n\n", out)
        self.assertNotIn(("\u3042" * 85 + "X").encode(), out)
        self.assertEqual(run.files(), ["KEEP.WAV"])
        self.assertIn(b"orum-voice: " + longest[:-4] + b"X.PCM: the name is too long; left out\n",
                      self.errors(run))

    @native_only("the file system of Windows ignores case itself")
    def test_a_sheet_naming_its_image_in_another_case(self):
        disc_image.wrap_raw(self.joliet, self.tmp / "game.bin")
        disc_image.write_cue(self.tmp / "GAME.CUE", "GAME.BIN")
        ref = self.run_in("iso", PCM, self.joliet)
        run = self.run_in("cue", PCM, self.tmp / "GAME.CUE")
        self.assertEqual(run.stdout, ref.stdout)
        self.assertEqual(self.wavs(run), self.wavs(ref))

    def test_a_sheet_names_its_image_from_its_folder(self):
        # A relative FILE is followed as written from the sheet's folder,
        # up or down, its folders in any case of letters; one that starts
        # at a root or a drive, as sheets written on another machine do, or
        # that is not there as written, stands for its last part beside the
        # sheet.
        sheets = self.tmp / "sheets"
        (sheets / "sub").mkdir(parents=True)
        outside = self.tmp / "outside"
        outside.mkdir()
        disc_image.wrap_raw(self.joliet, sheets / "GAME.BIN")
        disc_image.wrap_raw(self.joliet, sheets / "sub" / "deep.bin")
        disc_image.wrap_raw(self.joliet, outside / "far.bin")
        ref = self.run_in("iso", PCM, self.joliet)
        cases = [
            ("a drive elsewhere", "C:\\rips\\GAME.BIN", True),
            ("a root elsewhere", "/home/someone/rips/GAME.BIN", True),
            ("a folder below", "sub/deep.bin", True),
            ("climbing out", "../outside/far.bin", True),
            ("climbing out as on Windows", "..\\outside\\far.bin", True),
            ("climbing out below its start", "sub/../../outside/far.bin", True),
            ("climbing out, in another case", "../OUTSIDE/FAR.BIN", True),
            ("climbing out below its start, in another case", "SUB\\..\\..\\Outside\\Far.bin",
             True),
            ("folders in another case", "SUB\\DEEP.BIN", True),
            ("folders that are not there", "rips\\2004\\GAME.BIN", True),
            ("folders that are there, the name not", "sub/GAME.BIN", True),
            ("climbing out to no image", "../outside/none.bin", False),
            ("a root of this drive", "\\rips\\GAME.BIN", True),
            ("a root that holds it", os.fspath(outside / "far.bin"), False),
            ("no name", "sub/", False),
        ]
        for n, (what, file, opens) in enumerate(cases):
            with self.subTest(what):
                sheet = sheets / ("s%d.cue" % n)
                disc_image.write_cue(sheet, file)
                run = self.run_in("run%d" % n, PCM, sheet)
                if opens:
                    self.assertEqual(run.stdout, ref.stdout)
                    self.assertEqual(self.wavs(run), self.wavs(ref))
                else:
                    self.assertConsole(run, title() + BAD_DRIVE)
                    self.assertEqual(run.status, 255)
                    self.assertOneComplaint(run, sheet)
                    self.assertEqual(run.files(), [])

    def test_a_sheet_naming_its_image_on_a_drive_without_a_folder(self):
        # "C:GAME.BIN" stands for GAME.BIN beside the sheet, as
        # "C:\\rips\\GAME.BIN" does.  Named from the sheet's own folder,
        # Windows would read it from the current folder of drive C, which
        # here holds another disc.
        here = self.tmp / "here"
        here.mkdir()
        disc_image.wrap_raw(self.joliet, here / "ORUMDRV.BIN")
        disc_image.write_cue(here / "s.cue", "C:ORUMDRV.BIN")
        elsewhere = self.prefix / "drive_c" / "ORUMDRV.BIN"
        elsewhere.parent.mkdir(exist_ok=True)
        disc_image.wrap_raw(self.plain, elsewhere)
        self.addCleanup(elsewhere.unlink)
        ref = self.run_in("iso", PCM, self.joliet)
        self.cwd = here
        run = self.run_tool(PCM, args=["-o", "out", "s.cue"])
        self.assertEqual(run.stdout, ref.stdout)
        self.assertEqual(self.wavs(run, here / "out"), self.wavs(ref))

    def test_disc_and_folder_named_in_japanese(self):
        # Under Wine with a UTF-8 locale the ANSI command line shows these
        # as "?": only the Unicode one opens them.
        ja = "\u30c7\u30a3\u30b9\u30af 1"  # ディスク 1
        images = self.tmp / "images"
        images.mkdir()
        disc_image.wrap_raw(self.joliet, images / (ja + ".bin"))
        disc_image.write_cue(images / (ja + ".cue"), ja + ".bin")
        folder = self.tmp / ja
        shutil.copytree(self.store / "names", folder)
        ref = self.run_in("iso", PCM, self.joliet)
        env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.cwd = self.tmp / "cwd-ja"
        self.cwd.mkdir()
        for n, target in enumerate([images / (ja + ".cue"), folder]):
            with self.subTest(target.name):
                out = "\u51fa\u529b%d/\u97f3\u58f0" % n  # 出力N/音声
                run = self.run_tool(PCM, env=env, args=["-o", out, os.fspath(target)])
                out_blocks = blocks(self.console(run)[len(title() + menu() + PCM_HEAD):])
                ref_blocks = blocks(self.console(ref)[len(title() + menu() + PCM_HEAD):])
                self.assertEqual(out_blocks, ref_blocks)
                self.assertEqual(run.status, 0)
                self.assertEqual(self.wavs(run, self.cwd / out), self.wavs(ref))


def attach_loop(image):
    """A read-only loop device over `image`, or None where the kernel (or
    the user) gives none."""
    try:
        out = subprocess.run(["losetup", "--find", "--show", "--read-only", os.fspath(image)],
                             capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    device = out.stdout.decode().strip()
    return device if out.returncode == 0 and device.startswith("/dev/") else None


class Drives(ImageCase):
    """A drive named by its device, as on Linux: read as the image it
    holds.  A sheet never opens a device or a pipe, whatever its FILE."""

    @classmethod
    def make(cls, store):
        cls.make_sample(store)
        disc_image.wrap_raw(cls.iso, store / "disc.bin")

    def loop(self, image):
        device = attach_loop(image)
        if device is None:
            self.skipTest("no loop device here (losetup needs root and a kernel with loop)")
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], timeout=30)
        return device

    @native_only("Windows names its drives by letter")
    def test_a_loop_device_reads_as_its_image(self):
        self.map_drive("d", self.folder)
        ref = self.run_in("by-drive", b"d\n" + PCM)
        self.unmap_drive("d")
        for n, image in enumerate([self.iso, self.store / "disc.bin"]):
            device = self.loop(image)
            link = self.tmp / ("cdrom%d" % n)  # as /dev/cdrom stands for /dev/sr0
            link.symlink_to(device)
            for m, disc in enumerate([device, link]):
                with self.subTest(image=image.name, disc=os.fspath(disc)):
                    run = self.run_in("run%d-%d" % (n, m), PCM, disc)
                    self.assertEqual(self.errors(run), b"")
                    self.assertEqual(self.console(run)[len(title()):],
                                     self.console(ref)[len(harness.banner()):])
                    self.assertEqual(self.wavs(run), self.wavs(ref))

    @native_only("Wine's pipes and devices are not files of a folder")
    def test_a_sheet_never_opens_a_device_or_a_pipe(self):
        sheets = self.tmp / "sheets"
        sheets.mkdir()
        os.mkfifo(sheets / "pipe.bin")
        (sheets / "zero.bin").symlink_to("/dev/zero")
        names = ["pipe.bin", "zero.bin"]
        device = attach_loop(self.iso)
        if device is not None:  # a block device too, where there is one
            self.addCleanup(subprocess.run, ["losetup", "--detach", device], timeout=30)
            (sheets / "loop.bin").symlink_to(device)
            names.append("loop.bin")
        self.assertSheetsRefused(names, lambda name, run: self.assertIn(b"not a file", run.stderr))


class DeviceNames(ImageCase):
    """A sheet whose FILE is a device's name on Windows (NUL, CON, COM1,
    nul.bin) opens no device: on Windows it is no file, elsewhere there is
    no such file beside the sheet."""

    def test_a_device_name_is_no_image(self):
        (self.tmp / "sheets").mkdir()

        def check(name, run):
            if harness.WINE and name.upper().startswith("NUL"):
                # NUL always opens, as the device it is; CON and COM1 may
                # give the system's reason first.
                self.assertIn(b"not a file", run.stderr)
        self.assertSheetsRefused(["NUL", "CON", "COM1", "nul.bin"], check)


class DamagedFiles(ImageCase):
    @classmethod
    def make(cls, store):
        cls.folder = store / "disc"
        cls.folder.mkdir()
        for n, name in enumerate(["A.PCM", "B.PCM", "C.PCM"]):
            (cls.folder / name).write_bytes(bytes((n * 7 + i) % 256 for i in range(20000)))
        iso = store / "full.iso"
        disc_image.make_iso(cls.folder, iso, joliet=False)
        cls.files = extents(iso)
        # The file that lies last is cut in its middle.
        cls.last = max(cls.files, key=lambda name: cls.files[name][0])
        block, size = cls.files[cls.last]
        cls.cut_iso = store / "cut.iso"
        cut(iso, cls.cut_iso, block * 2048 + size // 2)
        disc_image.wrap_raw(iso, store / "full.bin")
        cls.cut_bin = store / "cut.bin"
        cut(store / "full.bin", cls.cut_bin, block * 2352 + 1000)
        cls.make_ecm(store, iso.read_bytes(), block + size // 2 // 2048)
        # B.PCM marked as interleaved: one block of the file, one gap.
        data = bytearray(iso.read_bytes())
        at = data.index(b"\x07B.PCM;1") - 32
        data[at + 26] = 1
        data[at + 27] = 1
        cls.interleaved = store / "interleaved.iso"
        cls.interleaved.write_bytes(bytes(data))
        cls.made = cls.image_bytes()

    @classmethod
    def make_ecm(cls, store, iso, middle):
        """ECM files of the image cut at several places in the sector
        `middle` of the last file (`cls.cut_ecm`), after it (`cls.whole_ecm`),
        and one of records of a byte each (`cls.packed_ecm`)."""
        mode1 = disc_image.ecm_bytes(disc_image.whole_raw(iso, disc_image.MODE1))
        mode2 = disc_image.ecm_bytes(disc_image.whole_raw(iso, disc_image.MODE2))
        # The writer keeps the Mode 1 sectors in one record, 2051 bytes each
        # after its head of 2 bytes; a Mode 2 sector as its header in a raw
        # record (1 + 16 bytes), then a record of its other bytes (1 + 2052).
        sectors = len(iso) // 2048
        assert mode1[4:6] == disc_image.ecm_count(1, sectors)
        assert len(mode2) == 4 + sectors * 2070 + 9
        in_mode1 = 4 + 2 + middle * 2051
        in_mode2 = 4 + middle * 2070
        cuts = {
            "ecm, in a sector's user bytes": mode1[:in_mode1 + 3 + 1000],
            "ecm, in a sector's address": mode1[:in_mode1 + 1],
            "ecm, in a raw record": mode2[:in_mode2 + 5],
            "ecm, before a record's head": mode2[:in_mode2 + 17],
            "ecm, after a record's head": mode2[:in_mode2 + 18],
        }
        after = (cls.files[cls.last][0] + -(-cls.files[cls.last][1] // 2048)) * 2070
        whole = {"ecm, after the last file": mode2[:4 + after + 20],
                 "ecm, in the image's EDC": mode1[:-2]}
        for n, (kind, data) in enumerate({**cuts, **whole}.items()):
            (store / ("cut-%d.bin.ecm" % n)).write_bytes(data)
            (cuts if kind in cuts else whole)[kind] = store / ("cut-%d.bin.ecm" % n)
        cls.cut_ecm, cls.whole_ecm = cuts, whole
        # 16 MiB of records of one byte each: the image, then zeros.
        image = iso.ljust(8 << 20, b"\x00")
        packed = bytearray(2 * len(image))
        packed[1::2] = image
        cls.packed_ecm = store / "packed.bin.ecm"
        cls.packed_ecm.write_bytes(b"ECM\x00" + packed + disc_image.ECM_END + bytes(4))

    def assertOnlyFails(self, run, name, message, why):
        out = self.console(run)
        head = title() + menu() + PCM_HEAD
        self.assertEqual(out[:len(head)], head)
        got = blocks(out[len(head):])
        failed = message + b"Failure > " + name + b"\n\n"
        self.assertIn(failed, got)
        others = [b for b in got if b != failed]
        self.assertEqual(len(others), len(self.files) - 1)
        for b in others:
            self.assertRegex(b, rb"^done > [A-C]\.WAV\nSuccess > [A-C]\.PCM\n\n$")
        harness.assert_reasons(self, run, [b"orum-voice: " + name + b": " + why],
                               len(self.files))

    def test_a_file_past_the_end_of_the_image(self):
        # The volume shows by how much: a line says so before the files.
        # An ECM file unpacks to raw 2352-byte sectors as far as it goes.
        ref = self.wavs(self.run_in("folder", PCM, self.folder))
        wav = self.last[:-4] + ".WAV"
        kinds = {"iso": self.cut_iso, "raw": self.cut_bin, **self.cut_ecm}
        blocks_of = volume_blocks(self.store / "full.iso")
        for n, (kind, image) in enumerate(kinds.items()):
            with self.subTest(kind):
                run = self.run_in("cut%d" % n, PCM, image)
                takes = blocks_of * (2048 if kind == "iso" else 2352)
                if kind in ("iso", "raw"):
                    holds = image.stat().st_size
                else:
                    holds = int(re.search(rb"the file holds (\d+);", self.errors(run)).group(1))
                line = cut_short_line(image, takes - holds, takes, holds)
                self.assertEqual(self.errors(run)[:len(line)], line)
                run.stderr = self.errors(run)[len(line):]
                self.assertOnlyFails(run, self.last.encode(), READ_FAIL,
                                     b"the image ends before this file")
                self.assertNotIn(wav, run.files())
                self.assertEqual(self.wavs(run), {k: v for k, v in ref.items() if k != wav})

    def test_an_ecm_file_cut_after_the_last_file_converts_them_all(self):
        self.check_same_as_folder(PCM, PCM_HEAD, self.folder, self.whole_ecm)

    def run_limited(self, where, disc):
        """The voice batch of `disc` in at most 100,000 KiB of memory
        (`ulimit -v 100000`)."""
        with open(harness.EXE, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a sanitized build reserves more memory than any limit allows")
        limit = 100000 * 1024

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        self.cwd = self.tmp / where
        self.cwd.mkdir()
        return self.run_tool(PCM, preexec_fn=limited, args=[os.fspath(disc)])

    @native_only("the memory limit is set on the native process")
    def test_records_of_a_byte_each_convert_in_little_memory(self):
        run = self.run_limited("limited", self.packed_ecm)
        self.assertEqual(run.status, 0, run.told())
        self.assertEqual(self.errors(run), b"")
        self.assertEqual(self.wavs(run), self.wavs(self.run_in("folder", PCM, self.folder)))

    @native_only("the memory limit is set on the native process")
    def test_an_index_that_cannot_be_had_gives_the_memory_reason(self):
        """An ECM file of 400 GB (sparse, of records of a byte each) would
        take an index of more memory than the limit leaves."""
        huge = self.tmp / "huge.bin.ecm"
        with open(huge, "wb") as f:
            f.write(b"ECM\x00")
            try:
                f.truncate(400 << 30)
            except OSError as e:
                self.skipTest("no sparse file of 400 GB here: %s" % e)
        run = self.run_limited("huge", huge)
        self.assertConsole(run, title() + BAD_DRIVE)
        self.assertEqual(run.status, 255)
        self.assertOneComplaint(run, huge)
        self.assertRegex(self.errors(run), rb": not enough memory for a buffer of \d+ bytes to "
                                           rb"read it by\n$")

    def test_an_interleaved_file_cannot_be_found(self):
        self.assertEqual(volume_blocks(self.interleaved) * 2048,
                         self.interleaved.stat().st_size)  # whole: no line before the files
        run = self.run_in("interleaved", PCM, self.interleaved)
        not_found = err("ST_NOT_FOUND", b"> D:\\B.PCM\n")
        self.assertOnlyFails(run, b"B.PCM", not_found,
                             b"the image keeps the file in pieces (several extents, or "
                             b"interleaved), which are not read")


class CutAfterTheDirectory(ImageCase):
    """An image cut short after its directory, as a broken download leaves
    it: one line before the files says so and by how much (the bytes of its
    sectors as it lays them out), the files before the cut are converted as
    the folder's are, and each file past it fails as before."""

    @classmethod
    def make(cls, store):
        cls.make_sample(store)
        # name: (image, its sector size, its start, the user data's offset
        # in a sector, the cut)
        cls.cuts = {}
        for tool in ("genisoimage", "xorriso"):
            iso = store / (tool + ".iso")
            disc_image.make_iso(cls.folder, iso, tool=tool)
            third = sorted(b for n, (b, s) in extents(iso).items() if n.endswith(".PCM"))[2]
            # The lengths that a player met: before the first voice file.
            early = {"genisoimage": 100000, "xorriso": 40960}[tool]
            for name, at in (("early", early), ("mid", (third + 3) * 2048 + 1000)):
                cls.cuts["%s-%s" % (tool, name)] = (iso, 2048, 0, 0, at)
        iso = store / "genisoimage.iso"
        third = sorted(b for n, (b, s) in extents(iso).items() if n.endswith(".PCM"))[2]
        for mode, sector, pregap in ((1, 2352, 0), (2, 2448, 150)):
            raw = store / ("mode%d-%d.bin" % (mode, sector))
            disc_image.wrap_raw(iso, raw, mode, sector, pregap)
            offset = 16 if mode == 1 else 24
            at = pregap * sector + (third + 3) * sector + 1000
            cls.cuts[raw.name] = (raw, sector, pregap * sector, offset, at)

    def test_one_line_up_front_then_what_lies_before_the_cut(self):
        self.map_drive("d", self.folder)
        ref = self.run_in("by-drive", b"d\n" + PCM)
        head = harness.banner() + menu() + PCM_HEAD
        ref_blocks = {re.search(rb"Success > (\S+)\n", b).group(1).decode(): b
                      for b in blocks(self.console(ref)[len(head):])}
        ref_wavs = self.wavs(ref)
        self.unmap_drive("d")
        for what, (full, sector, start, offset, at) in self.cuts.items():
            with self.subTest(what):
                image = self.tmp / (what + full.suffix)
                cut(full, image, at)
                iso = self.store / "genisoimage.iso" if sector != 2048 else full
                files = {n: e for n, e in extents(iso).items() if n.endswith(".PCM")}

                def lost(name):
                    block, size = files[name]
                    last = size - 1
                    return (start + (block + last // 2048) * sector + offset + last % 2048
                            >= at)
                past = sorted(n for n in files if lost(n))
                self.assertTrue(past, "nothing past the cut")
                run = self.run_in(what, PCM, image)
                takes = start + volume_blocks(iso) * sector
                line = cut_short_line(image, takes - at, takes, at)
                errors = self.errors(run)
                self.assertTrue(errors.startswith(line), errors)
                self.assertEqual(errors.count(b"cut short"), 1, errors)
                run.stderr = errors[len(line):]
                harness.assert_reasons(self, run, [b"orum-voice: %s: the image ends before "
                                                   b"this file" % n.encode() for n in past],
                                       len(files))
                out = self.console(run)
                start_out = title() + menu() + PCM_HEAD
                self.assertEqual(out[:len(start_out)], start_out)
                want = sorted(READ_FAIL + b"Failure > " + n.encode() + b"\n\n" if n in past
                              else ref_blocks[n] for n in files)
                self.assertEqual(blocks(out[len(start_out):]), want)
                kept = {n[:-4] + ".WAV" for n in files if n not in past}
                # Cut before the first voice file, or after the second.
                self.assertEqual(len(kept), 0 if "early" in what else 2)
                self.assertEqual(self.wavs(run), {n: ref_wavs[n] for n in kept})

    def test_the_line_only_where_a_file_lies_past_the_cut(self):
        # Cut in the padding after the last file, every file converts and
        # nothing is told; one byte before, that file fails.
        full = self.store / "genisoimage.iso"
        files = extents(full)
        last = max(files, key=lambda n: files[n][0])
        self.assertTrue(last.endswith(".PCM"))
        end = files[last][0] * 2048 + files[last][1]
        ref = self.run_in("whole", PCM, full)
        for what, at in (("padding", (end + 2047) // 2048 * 2048), ("last byte", end - 1)):
            with self.subTest(what):
                image = self.tmp / (what + ".iso")
                cut(full, image, at)
                takes = volume_blocks(full) * 2048
                self.assertLess(at, takes)
                run = self.run_in(what, PCM, image)
                if what == "padding":
                    self.assertEqual((run.status, run.stdout, run.stderr), (0, ref.stdout, b""))
                    self.assertEqual(self.wavs(run), self.wavs(ref))
                    continue
                line = cut_short_line(image, takes - at, takes, at)
                self.assertEqual(self.errors(run), line + b"orum-voice: " + last.encode()
                                 + b": the image ends before this file\norum-voice: 1 of 5 files "
                                 b"failed\n")


if __name__ == "__main__":
    harness.main()
