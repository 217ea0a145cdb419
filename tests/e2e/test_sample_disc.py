"""The sample disc that tools/make-sample-disc writes for newcomers, through
both batches: every WAV file read back by Python's wave module and by sox,
and its samples compared with the ones the generator put on the disc."""

import shutil
import subprocess
import tempfile
import wave

import harness

sample_disc = harness.load_tool_script("make-sample-disc")


class SampleDisc(harness.ToolCase):
    @classmethod
    def setUpClass(cls):
        # Made once (it takes a second or two) and copied onto each test's disc.
        cls.made = tempfile.mkdtemp(prefix="orum-sample-")
        cls.expected = sample_disc.small_disc(cls.made)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.made, True)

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


if __name__ == "__main__":
    harness.main()
