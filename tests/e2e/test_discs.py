"""The whole game in one command: several discs of different rip kinds in
one run, each into a folder of its own; the batches without a question;
one voice file named alone; the listing of what a run would write, held
against the WAV files that a real run then writes."""

import os
import pathlib
import re
import shutil
import tempfile
import wave

import harness
from harness import err, menu, disc_question, sjis, title

sample_disc = harness.load_tool_script("make-sample-disc")

RATE_DISC4 = 18000
# The kinds of the four discs, as make-sample-disc writes them.
KINDS = [None, "iso", "bincue", "ccd"]


def tone_file(k):
    """TONE440.PCM of disc k: a name on every disc, with samples of its own,
    so that a disc writing over another's WAV file shows."""
    return bytes([k, 0x40 + k]) * (1000 + 10 * k)


def swapped(be):
    return b"".join(be[i + 1:i + 2] + be[i:i + 1] for i in range(0, len(be) - 1, 2))


class Discs(harness.ToolCase):
    @classmethod
    def setUpClass(cls):
        cls.store = pathlib.Path(tempfile.mkdtemp(prefix="orum-discs-"))
        cls.discs = []
        cls.expected = []  # per disc: {WAV name: (rate, little-endian samples)}
        for k, kind in enumerate(KINDS, 1):
            folder = cls.store / ("disc%d" % k)
            expected = sample_disc.small_disc(folder)
            (folder / "TONE440.PCM").write_bytes(tone_file(k))
            expected["TONE440.WAV"] = (sample_disc.RATE, swapped(tone_file(k)))
            if k == 4:
                expected = {n: (RATE_DISC4 if not n.startswith("E0") else r, s)
                            for n, (r, s) in expected.items()}
            if kind:
                written = sample_disc.write_images(folder, [kind])
                cls.discs.append(written[-1])  # the sheet or descriptor
            else:
                cls.discs.append(folder)
            cls.expected.append(expected)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.store, True)

    def run_in(self, where, typed, *args):
        self.cwd = self.tmp / where
        self.cwd.mkdir()
        return self.run_tool(typed, args=[os.fspath(a) for a in args])

    def errors(self, run):
        return run.stderr.replace(b"\r\n", b"\n") if harness.WINE else run.stderr

    def assertWavs(self, folder, expected):
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(expected))
        for name, (rate, samples) in expected.items():
            with self.subTest(folder=folder.name, wav=name):
                with wave.open(os.fspath(folder / name), "rb") as w:
                    self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()),
                                     (1, 2, rate))
                    self.assertEqual(w.readframes(w.getnframes()), samples)

    def single(self, k, typed, *args):
        """The console of disc k alone, in a run of its own."""
        run = self.run_in("one%d-%d" % (k, len(os.listdir(self.tmp))), typed, *args,
                          self.discs[k - 1])
        self.assertEqual(run.status, 0, run.told())
        return self.console(run)

    def batches_of(self, k):
        """What the dialogue of disc k alone shows once each batch begins."""
        movies = self.single(k, b"1\n")
        pcm = self.single(k, b"2\n" + (b"y\n" if k == 4 else b"n\n"))
        head = title() + menu()
        self.assertTrue(movies.startswith(head) and pcm.startswith(head + disc_question()))
        return movies[len(head):], pcm[len(head + disc_question()):]

    def assertToldFolders(self, run, names, out):
        lines = self.errors(run).decode("utf-8").splitlines()
        self.assertEqual(len(lines), len(names), lines)
        for line, disc, name in zip(lines, self.discs, names):
            self.assertRegex(line, r"^orum-voice: %s: the WAV files go into .*[\\/]%s[\\/]%s$"
                             % (re.escape(os.fspath(disc)), out, name))

    def test_four_discs_without_a_question(self):
        run = self.run_in("all", b"", "--pcm", "--movie", "-o", "voices", *self.discs[:3],
                          "--disc4=" + os.fspath(self.discs[3]))
        self.assertEqual(run.status, 0, run.told())
        names = ["disc1", "disc2", "disc3", "disc4"]
        self.assertEqual(sorted(os.listdir(run.cwd / "voices")), names)
        for name, expected in zip(names, self.expected):
            self.assertWavs(run.cwd / "voices" / name, expected)
        want = b""
        for k in range(1, 5):
            movies, pcm = self.batches_of(k)
            want += movies + pcm
            # --pcm or --movie alone shows the same as that batch.
            self.assertEqual(self.single(k, b"", "--movie"), movies)
            self.assertEqual(self.single(k, b"", "--pcm", *(["--disc4", self.discs[3]]
                                                           if k == 4 else [])), pcm)
        self.assertEqual(self.console(run), want)
        self.assertToldFolders(run, names, "voices")

    def test_four_discs_with_answers_typed_ahead(self):
        typed = b"1\n" + b"2\nn\n" + b"2\nn\n" + b"2\ny\n"
        run = self.run_in("typed", typed, *self.discs)
        self.assertEqual(run.status, 0, run.told())
        want = b""
        for k in range(1, 5):
            movies, pcm = self.batches_of(k)
            want += title() + menu() + (movies if k == 1 else disc_question() + pcm)
        self.assertEqual(self.console(run), want)
        for k, name in enumerate(["disc1", "disc2", "disc3", "disc4"], 1):
            chosen = {n: v for n, v in self.expected[k - 1].items()
                      if n.startswith("E0") == (k == 1)}
            self.assertWavs(run.cwd / name, chosen)
        self.assertToldFolders(run, ["disc1", "disc2", "disc3", "disc4"], "typed")

    def test_the_dialogue_asks_no_disc_question_of_the_fourth_disc(self):
        """--disc4 answers the disc question of its disc: the menu's 2 goes
        straight to 18000 Hz, while the other disc is asked."""
        typed = b"2\nn\n" + b"2\n"
        run = self.run_in("typed", typed, self.discs[2], "--disc4=" + os.fspath(self.discs[3]))
        self.assertEqual(run.status, 0, run.told())
        pcm3, pcm4 = self.batches_of(3)[1], self.batches_of(4)[1]
        self.assertEqual(self.console(run), title() + menu() + disc_question() + pcm3
                         + title() + menu() + pcm4)
        for k, name in ((3, "disc3"), (4, "disc4")):
            self.assertWavs(run.cwd / name, {n: v for n, v in self.expected[k - 1].items()
                                             if not n.startswith("E0")})

    def test_answer_zero_ends_the_run(self):
        run = self.run_in("quit", b"0\n2\nn\n", *self.discs[:2])
        self.assertEqual((run.status, self.console(run)), (0, title() + menu()))
        self.assertFalse((run.cwd / "disc1").exists())  # made, and nothing written
        self.assertFalse((run.cwd / "disc2").exists())

    def test_discs_that_would_share_a_folder(self):
        other = self.tmp / "elsewhere" / "DISC2"
        other.mkdir(parents=True)
        for n, discs in enumerate([[self.discs[1], other], [self.discs[0], self.discs[0]]]):
            with self.subTest(discs=discs):
                run = self.run_in("clash%d" % n, b"", "--pcm", "-o", "out", *discs)
                self.assertEqual((run.status, run.stdout, run.files()), (2, b"", []))
                line = self.errors(run)
                self.assertEqual(line.count(b"\n"), 1, line)
                for d in discs:
                    self.assertIn(os.fsencode(d), line)

    def test_a_failing_disc_between_two_good_ones(self):
        good = []
        for k in (1, 2):
            folder = self.tmp / ("good%d" % k)
            shutil.copytree(self.store / "disc1", folder)
            (folder / ("EMPTY%d.PCM" % k)).write_bytes(b"")
            good.append(folder)
        run = self.run_in("fail", b"", "--pcm", good[0], self.tmp / "missing.iso", good[1])
        self.assertEqual(run.status, 255, run.told())
        pcm = {n: v for n, v in self.expected[0].items() if not n.startswith("E0")}
        for folder in good:
            self.assertWavs(run.cwd / folder.name, pcm)
        self.assertEqual(sorted(run.files()), ["good1", "good2"])
        self.assertIn(err("ST_BAD_DRIVE"), self.console(run))
        lines = self.errors(run).splitlines()
        self.assertIn(b"missing.iso: ", b"\n".join(lines))
        self.assertEqual(lines[-1], b"orum-voice: 2 of %d files failed" % (2 * (len(pcm) + 1)))

    def test_one_voice_file_alone(self):
        disc = self.store / "disc1"
        shutil.copy(disc / "E001.EPK", self.tmp / "intro.epk")
        cases = [
            ("PCM", [], b"2\nn\n", disc / "TONE440.PCM", ["TONE440.WAV"], b""),
            ("PCM, no question", ["--pcm", "--movie"], b"", disc / "TONE440.PCM",
             ["TONE440.WAV"], b""),
            ("movie", ["--movie"], b"", disc / "E002.EPK",
             ["E002_01.WAV", "E002_02.WAV", "E002_03.WAV"], b""),
            ("movie of another name", ["--movie"], b"", self.tmp / "intro.epk",
             ["intro_%02d.WAV" % v for v in range(1, 6)], b"intro.epk: the movie batch"),
        ]
        for n, (what, opts, typed, path, wavs, told) in enumerate(cases):
            with self.subTest(what):
                run = self.run_in("alone%d" % n, typed, *opts, path)
                self.assertEqual(run.status, 0, run.told())
                expected = {w: self.expected[0][re.sub(r"^intro", "E001", w)] for w in wavs}
                self.assertWavs(run.cwd, expected)
                out = self.console(run)
                lines = b"".join(b"done > %s\n" % w.encode() for w in wavs)
                if path.suffix.lower() == ".pcm":
                    block = b"22050Hz mode.\n\n" + lines + b"Success > TONE440.PCM\n\n"
                    head = title() + menu() + disc_question() if typed else b""
                else:
                    block = lines + b"Success > " + os.fsencode(path.stem) + b"\n\n"
                    head = b""
                self.assertEqual(out, head + block)
                if told:
                    self.assertTrue(self.errors(run).startswith(b"orum-voice: " + told),
                                    run.stderr)
                    self.assertEqual(self.errors(run).count(b"\n"), 1, run.stderr)
                else:
                    self.assertEqual(run.stderr, b"")
        # A voice file of the other kind: the reason and the way out.
        for n, (opt, name, told) in enumerate([
                ("--movie", "SWEEP.PCM", b"not a movie file (*.EPK); convert it as a PCM voice "
                 b"file: the answer 2, or --pcm"),
                ("--pcm", "E001.EPK", b"not a PCM voice file (*.PCM); convert it as a movie "
                 b"file: the answer 1, or --movie")]):
            with self.subTest(opt):
                run = self.run_in("wrong-kind%d" % n, b"", opt, disc / name)
                self.assertEqual((run.status, self.console(run)), (255, err("ST_NO_FILE")))
                self.assertEqual(self.errors(run),
                                 b"orum-voice: " + name.encode() + b": " + told + b"\n")

    def list_lines(self, run):
        return self.console(run).decode("ascii").splitlines()

    def test_list_tells_what_a_run_writes(self):
        for k, disc in enumerate(self.discs, 1):
            with self.subTest(disc=disc.name):
                opts = ["--disc4=" + os.fspath(disc)] if k == 4 else [os.fspath(disc)]
                listed = self.run_in("list%d" % k, b"", "--list", *opts)
                self.assertEqual((listed.status, listed.stderr, listed.files()), (0, b"", []))
                lines = self.list_lines(listed)
                done = self.run_in("run%d" % k, b"", "--pcm", "--movie", *opts)
                self.check_list_against_wavs(lines, done.cwd, sorted(self.expected[k - 1]))
                movies = [l for l in lines if l.startswith("EPK\t")]
                self.assertEqual(lines[:len(movies)], movies)  # the movies first
                pcm_only = self.run_in("pcm%d" % k, b"", "--list", "--pcm", *opts)
                self.assertEqual(self.list_lines(pcm_only), lines[len(movies):])

    def check_list_against_wavs(self, lines, folder, wav_names):
        seen = []
        for line in lines:
            fields = line.split("\t")
            if fields[0] == "PCM":
                _, name, size, wav, secs = fields
                with wave.open(os.fspath(folder / wav), "rb") as w:
                    self.assertEqual(round(float(secs) * w.getframerate()), w.getnframes(),
                                     line)
                    self.assertEqual(int(size) // 2, w.getnframes())
                seen.append(wav)
            else:
                _, name, size, voices, rate, secs = fields
                stem = name.rsplit(".", 1)[0]
                frames = 0
                for v in range(1, int(voices) + 1):
                    wav = "%s_%02d.WAV" % (stem, v)
                    with wave.open(os.fspath(folder / wav), "rb") as w:
                        self.assertEqual(w.getframerate(), int(rate))
                        frames += w.getnframes()
                    seen.append(wav)
                self.assertEqual(round(float(secs) * int(rate)), frames, line)
        self.assertEqual(sorted(seen), wav_names)

    def test_list_of_damaged_files(self):
        self.put("A.PCM", b"\x00\x01\x02")  # odd: one whole sample
        self.put("EMPTY.PCM", b"")
        self.put("ONE.PCM", b"\x07")
        self.put("NAME_TOO_LONG.PCM", b"\x00\x01")
        self.put("E009.EPK", b"\x00" * 12000)  # no voice in it
        rate0 = bytearray((self.store / "disc1" / "E002.EPK").read_bytes())
        rate0[8:10] = b"\x00\x00"
        self.put("E008.EPK", bytes(rate0))
        os.mkdir(self.disc / "DIR.PCM")
        listed = self.run_tool(b"", args=["--list", "--pcm", "--movie", os.fspath(self.disc)])
        self.assertEqual(listed.status, 1, listed.told())
        lines = sorted(self.list_lines(listed))
        self.assertEqual(lines, ["PCM\tA.PCM\t3\tA.WAV\t0.000045"], lines)
        reasons = sorted(self.errors(listed).decode().splitlines())
        self.assertEqual(reasons, sorted([
            "orum-voice: DIR.PCM: a folder, not a file",
            "orum-voice: E008.EPK: its sample rate is 0",
            "orum-voice: E009.EPK: no voice in this movie file",
            "orum-voice: EMPTY.PCM: the file is empty",
            "orum-voice: NAME_TOO_LONG.PCM: the name is too long",
            "orum-voice: ONE.PCM: no whole sample for ONE.WAV",
        ]))
        # A real run fails the same files and writes A.WAV of one sample.
        run = self.run_tool(b"", args=["--pcm", "--movie", os.fspath(self.disc)])
        self.assertEqual(run.status, 1)
        self.assertEqual(run.files(), ["A.WAV"])
        with wave.open(os.fspath(run.cwd / "A.WAV"), "rb") as w:
            self.assertEqual(w.getnframes(), round(0.000045 * 22050))

    def test_list_of_a_disc_that_cannot_be_read(self):
        run = self.run_tool(b"", args=["--list", os.fspath(self.tmp / "missing.iso")])
        self.assertEqual((run.status, run.stdout), (255, b""))
        self.assertIn(b"missing.iso: ", self.errors(run))
        run = self.run_tool(b"", args=["--list", os.fspath(self.disc)])  # empty folder
        self.assertEqual((run.status, run.stdout), (255, b""))
        self.assertIn(b"no voice file", self.errors(run))

    def test_list_of_several_discs_names_each_wav_in_its_folder(self):
        # Only the last dot ends the folder's name: orum.disc1, not orum.
        discs = []
        for name in ("orum.disc1.iso", "orum.disc2.iso"):
            shutil.copy(self.discs[1], self.tmp / name)
            discs.append(self.tmp / name)
        opts = [discs[0], "--disc4=" + os.fspath(discs[1])]
        listed = self.run_in("listed", b"", "--list", "--pcm", *opts)
        self.assertEqual((listed.status, listed.files()), (0, []), listed.told())
        done = self.run_in("done", b"", "--pcm", "-o", "out", *opts)
        self.assertEqual(done.status, 0, done.told())
        folders = ["orum.disc1", "orum.disc2"]
        self.assertEqual(sorted(os.listdir(done.cwd / "out")), folders)
        seen = []
        for line in self.list_lines(listed):
            _, name, size, wav, secs = line.split("\t")
            seen.append(wav)
            with wave.open(os.fspath(done.cwd / "out" / wav), "rb") as w:
                self.assertEqual(round(float(secs) * w.getframerate()), w.getnframes(), line)
        pcm = sorted(n for n in self.expected[1] if not n.startswith("E0"))
        self.assertEqual(seen, [f + "/" + n for f in folders for n in pcm])
        # One disc alone: the WAV file's name as it stands.
        alone = self.run_in("alone", b"", "--list", "--pcm", discs[0])
        self.assertEqual([l.split("\t")[3] for l in self.list_lines(alone)], pcm)

    def test_list_rounds_the_seconds(self):
        # 10000 samples: 0.4535147... s at 22050 Hz, 0.5555555... at 18000.
        self.put("A.PCM", b"\x00\x01" * 10000)
        for opts, secs in [([os.fspath(self.disc)], "0.453515"),
                           (["--disc4=" + os.fspath(self.disc)], "0.555556")]:
            with self.subTest(opts=opts):
                run = self.run_tool(b"", args=["--list"] + opts)
                self.assertEqual(self.list_lines(run), ["PCM\tA.PCM\t20000\tA.WAV\t" + secs],
                                 run.told())

    def test_list_of_a_movie_file_of_another_name(self):
        # Named alone, it is listed as the movie batch converts it.
        shutil.copy(self.store / "disc1" / "E001.EPK", self.tmp / "intro.epk")
        by_name = self.run_tool(b"", args=["--list", os.fspath(self.store / "disc1" / "E001.EPK")])
        run = self.run_tool(b"", args=["--list", os.fspath(self.tmp / "intro.epk")])
        self.assertEqual((run.status, run.stderr), (0, b""))
        self.assertEqual(self.list_lines(run),
                         [l.replace("E001.EPK", "intro.epk") for l in self.list_lines(by_name)])
        self.assertTrue(self.list_lines(run)[0].startswith("EPK\tintro.epk\t"))

    def test_list_needs_a_disc(self):
        for opts in (["--list"], ["--list", "--pcm", "-o", "out"]):
            with self.subTest(opts=opts):
                run = self.run_tool(b"d\n", args=opts)
                self.assertEqual((run.status, run.stdout, run.files()), (2, b"", []))
                self.assertEqual(self.errors(run).splitlines(), [
                    b"orum-voice: option '--list' needs a disc to list (D: for the drive D:)",
                    b"usage: orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list] "
                    b"[DISC...]",
                    b"Try 'orum-voice --help' for more information."])

    def test_list_names_in_plain_ascii(self):
        self.put(b"\x82\xa0.PCM" if not harness.WINE else "T\u00e9.PCM", b"\x00\x01")  # あ
        run = self.run_tool(b"", args=["--list", "--pcm", os.fspath(self.disc)])
        self.assertEqual(run.status, 0, run.told())
        line = self.console(run)
        line.decode("ascii")
        want = (b"PCM\t\\x82\\xA0.PCM\t2\t\\x82\\xA0.WAV\t0.000045\n"
                if not harness.WINE else None)
        if want:
            self.assertEqual(line, want)
        else:
            self.assertRegex(line, rb"^PCM\tT\\x[0-9A-F]{2}.*\.PCM\t2\t")

    def test_several_discs_of_unicode_names(self):
        names = ["\u30c7\u30a3\u30b9\u30af1", "\u30c7\u30a3\u30b9\u30af2"]  # ディスク1, 2
        folders = []
        for name in names:
            folder = self.tmp / name
            shutil.copytree(self.store / "disc2", folder)
            folders.append(folder)
        run = self.run_in("unicode", b"", "--pcm", *folders)
        self.assertEqual(run.status, 0, run.told())
        self.assertEqual(sorted(os.listdir(run.cwd)), sorted(names))
        pcm = {n: v for n, v in self.expected[1].items() if not n.startswith("E0")}
        for name in names:
            self.assertWavs(run.cwd / name, pcm)
        told = self.errors(run).decode("utf-8")
        for name in names:
            self.assertIn(name + ": the WAV files go into ", told)


if __name__ == "__main__":
    harness.main()
