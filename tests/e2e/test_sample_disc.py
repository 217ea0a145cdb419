"""The sample disc that tools/make-sample-disc writes for newcomers, through
both batches: every WAV file read back by Python's wave module and by sox,
and its samples compared with the ones the generator put on the disc.  The
same disc as the rips that `--image all` writes beside it (ISO, BIN/CUE,
CloneCD, Alcohol 120%, Nero, cdrdao): the ISO's listing read by iso-info,
the raw image turned back into the ISO by bchunk, and each converted by
the tool named on its command line."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import types
import wave

import harness

sample_disc = harness.load_tool_script("make-sample-disc")


class SampleDisc(harness.ToolCase):
    @classmethod
    def setUpClass(cls):
        # Made once (it takes a second or two) and copied onto each test's disc.
        cls.made = tempfile.mkdtemp(prefix="orum-sample-")
        cls.expected = sample_disc.small_disc(cls.made)
        # The rips, as a newcomer makes them: the script's own command line.
        cls.store = pathlib.Path(tempfile.mkdtemp(prefix="orum-sample-rips-"))
        cls.rips = cls.store / "sample-disc"
        subprocess.run([sys.executable, os.fspath(harness.TOOLS / "make-sample-disc"),
                        os.fspath(cls.rips), "--image", "all"], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.made, True)
        shutil.rmtree(cls.store, True)

    def setUp(self):
        super().setUp()
        shutil.copytree(self.made, self.disc, dirs_exist_ok=True)

    def check_wavs(self, run, names):
        self.assertEqual(run.files(), sorted(names))
        for name in names:
            with self.subTest(name):
                rate, samples = self.expected[name]
                path = run.cwd / name
                with wave.open(str(path), "rb") as w:
                    self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()),
                                     (1, 2, rate))
                    self.assertEqual(w.getnframes(), len(samples) // 2)
                    self.assertEqual(w.readframes(w.getnframes()), samples)
                info = subprocess.run(["sox", "--i", str(path)], stdout=subprocess.PIPE,
                                      check=True).stdout.decode()
                self.assertRegex(info, r"Channels\s*: 1\n")
                self.assertRegex(info, r"Sample Rate\s*: %d\n" % rate)
                self.assertRegex(info, r"Precision\s*: 16-bit\n")
                self.assertRegex(info, r"Sample Encoding\s*: 16-bit Signed Integer PCM")
                # sox decodes the data to the same raw little-endian samples.
                raw = subprocess.run(["sox", str(path), "-t", "raw", "-e", "signed", "-b", "16",
                                      "-L", "-"], stdout=subprocess.PIPE, check=True).stdout
                self.assertEqual(raw, samples)

    def test_pcm_batch_writes_every_voice_file(self):
        names = sorted(n for n in self.expected if not n.startswith("E0"))
        run = self.run_tool(b"d\n2\nn\n")
        self.assertEqual(run.status, 0)
        out = self.console(run)
        for name in names:
            pcm = name[:-4].encode() + b".PCM"
            self.assertIn(b"done > " + name.encode() + b"\nSuccess > " + pcm + b"\n\n", out)
        self.assertNotIn(b"Failure", out)
        self.check_wavs(run, names)

    def test_epk_batch_writes_every_voice_of_every_movie(self):
        names = sorted(n for n in self.expected if n.startswith("E0"))
        run = self.run_tool(b"d\n1\n")
        self.assertEqual(run.status, 0)
        out = self.console(run)
        for movie in ("E001", "E002"):
            voices = [n for n in names if n.startswith(movie)]
            lines = b"".join(b"done > " + n.encode() + b"\n" for n in voices)
            self.assertIn(lines + b"Success > " + movie.encode() + b"\n\n", out)
        self.assertNotIn(b"Failure", out)
        self.check_wavs(run, names)

    def test_an_empty_enter_uses_up_only_its_own_line(self):
        # A player who presses Enter once by mistake at the disc question is
        # asked again, and the n typed next answers it.
        names = sorted(n for n in self.expected if not n.startswith("E0"))
        run = self.run_tool(b"2\n\nn\n", args=["-o", "x", os.fspath(self.disc)])
        self.assertEqual(run.status, 0, run.told())
        question = harness.sjis("DISC_QUESTION") + b"\n"
        self.assertIn(question * 2 + b"22050Hz mode.\n\n", self.console(run))
        self.check_wavs(types.SimpleNamespace(cwd=self.cwd / "x",
                                              files=lambda: sorted(os.listdir(self.cwd / "x"))),
                        names)

    def rip(self, suffix):
        return self.rips.with_name(self.rips.name + suffix)

    def test_the_rips_hold_the_files_of_the_folder(self):
        folder = {p.name: p.stat().st_size for p in self.rips.iterdir()}
        self.assertEqual(sorted(folder), sorted(os.listdir(self.made)))
        listing = subprocess.run(["iso-info", "--no-header", "-l", "-i", os.fspath(self.rip(".iso"))],
                                 stdout=subprocess.PIPE, check=True).stdout.decode()
        files = {m.group(2): int(m.group(1)) for m in
                 re.finditer(r"^\s*- \[LSN\s+\d+\]\s+(\d+) .* (\S+)$", listing, re.M)}
        self.assertEqual(files, folder)
        # bchunk turns BIN/CUE back into an ISO: byte for byte the one beside it.
        subprocess.run(["bchunk", os.fspath(self.rip(".bin")), os.fspath(self.rip(".cue")),
                        os.fspath(self.tmp / "track")], stdout=subprocess.DEVNULL, check=True)
        self.assertEqual((self.tmp / "track01.iso").read_bytes(), self.rip(".iso").read_bytes())

    def test_each_rip_gives_the_voices_of_the_disc(self):
        self.unmap_drive("d")  # the disc named is the one read
        rips = [self.rips] + [self.rip(s) for s in (".iso", ".cue", ".ccd", ".mds", ".nrg", ".toc")]
        for n, disc in enumerate(rips):
            for typed, movies in ((b"2\nn\n", False), (b"1\n", True)):
                with self.subTest(disc=disc.name, typed=typed):
                    self.cwd = self.tmp / ("run%d-%d" % (n, movies))
                    self.cwd.mkdir()
                    run = self.run_tool(typed, args=[os.fspath(disc)])
                    self.assertEqual((run.status, run.stderr), (0, b""))
                    self.assertNotIn(b"Failure", run.stdout)
                    self.check_wavs(run, sorted(name for name in self.expected
                                                if name.startswith("E0") == movies))

    @harness.native_only("the README's steps run ../build/orum-voice")
    def test_the_readme_steps_give_the_voices(self):
        """The first steps of "Trying it without the game" in the README,
        run as written from a source folder: every voice in its folder."""
        readme = (harness.TOOLS.parent / "README.md").read_text(encoding="utf-8")
        section = readme.split("### Trying it without the game", 1)[1]
        block = re.search(r"\n\n((?:    \S.*\n)+)", section).group(1)
        source = self.tmp / "source"
        (source / "build").mkdir(parents=True)
        (source / "tools").symlink_to(harness.TOOLS)
        (source / "build" / "orum-voice").symlink_to(os.path.abspath(harness.EXE))
        steps = subprocess.run(["sh", "-e"], input=block.replace("\n    ", "\n")[4:].encode(),
                               cwd=source, capture_output=True, timeout=120)
        self.assertEqual(steps.returncode, 0, steps.stderr)
        voices = sorted(n for n in self.expected if not n.startswith("E0"))
        movies = sorted(n for n in self.expected if n.startswith("E0"))
        self.assertEqual(sorted(p.name for p in (source / "out").iterdir() if p.is_dir()),
                         ["movies", "rip"])
        for folder, names in (("out", voices), ("out/movies", movies), ("out/rip", voices)):
            with self.subTest(folder):
                # The WAV files alone, beside none of the folders.
                wavs = self.tmp / folder.replace("/", "-")
                wavs.mkdir()
                for wav in (source / folder).glob("*.WAV"):
                    os.link(wav, wavs / wav.name)
                self.check_wavs(harness.Run(b"", 0, wavs), names)


if __name__ == "__main__":
    harness.main()
