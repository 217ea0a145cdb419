"""Files larger than the pieces that the tool reads and writes by, end to
end: a PCM file and a movie file of several MiB, of odd sizes, from a disc
folder, an ISO 9660 image and a raw image by its CUE sheet, byte for byte
what Python's wave module writes of the same samples; a file cut short part
way in an image writes nothing and keeps an older WAV file; and, natively,
a run under a memory limit well below a file's size converts it."""

import io
import os
import random
import resource
import shutil
import pathlib
import subprocess
import tempfile
import wave

import harness
import disc_image  # from tools/, which the harness puts on the path
import epk_format
from harness import disc_question, err, menu, native_only, title
from test_images import extents
from wavcheck import swapped

PCM = b"2\nn\n"
EPK = b"1\n"
READ_FAIL = err("ST_READ_FAIL", b"in fread_chk\n")
MiB = 1 << 20
PCM_SIZE = 3 * MiB + 4097  # odd: the last byte is no sample
HIGH = bytes(0x80 | b for b in range(256))


def noise(rng, n):
    """`n` bytes of movie data that hold no chunk header."""
    return rng.randbytes(n).translate(HIGH)


def movie(seed):
    """A movie file of over 5 MiB and odd size, and the samples of each of
    its voices as the tool gathers them."""
    rng = random.Random(seed)
    parts = [epk_format.movie_header(22050)]
    voices = []
    while sum(map(len, parts)) < 5 * MiB:
        bodies = [rng.choice(epk_format.BODY_PAYLOADS) for _ in range(rng.randrange(40))]
        n = epk_format.HEAD_PAYLOAD + sum(bodies) + 4 * rng.randrange(1, 1400)
        chunks, gathered = epk_format.voice_chunks(rng.randbytes(n), bodies)
        parts.append(b"".join(chunks))
        parts.append(noise(rng, 4 * rng.randrange(0, 3000)))
        voices.append(gathered)
    parts.append(noise(rng, 3))
    return b"".join(parts), voices


def wav_of(rate, big_endian):
    """What Python's wave module writes of the big-endian samples."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(swapped(big_endian))
    return out.getvalue()


class Large(harness.ToolCase):
    @classmethod
    def setUpClass(cls):
        cls.store = pathlib.Path(tempfile.mkdtemp(prefix="orum-streamed-"))
        folder = cls.store / "disc"
        folder.mkdir()
        pcm = random.Random(1).randbytes(PCM_SIZE)
        (folder / "BIG.PCM").write_bytes(pcm)
        epk, voices = movie(2)
        assert len(epk) % 2 == 1
        (folder / "E001.EPK").write_bytes(epk)
        cls.folder = folder
        cls.want_pcm = {"BIG.WAV": wav_of(22050, pcm)}
        cls.want_epk = {"E001_%02d.WAV" % (k + 1): wav_of(22050, v) for k, v in enumerate(voices)}
        cls.iso = cls.store / "disc.iso"
        disc_image.make_iso(folder, cls.iso)
        cls.cue = cls.store / "disc.cue"
        disc_image.wrap_raw(cls.iso, cls.store / "disc.bin")
        disc_image.write_cue(cls.cue, "disc.bin")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.store, True)

    def run_in(self, where, typed, args=(), preexec_fn=None):
        self.cwd = self.tmp / where
        self.cwd.mkdir()
        return self.run_tool(typed, args=[os.fspath(a) for a in args], preexec_fn=preexec_fn)

    def outputs(self, run):
        return {p.name: p.read_bytes() for p in run.cwd.iterdir()}

    def test_every_kind_of_disc(self):
        self.map_drive("d", self.folder)
        kinds = [("folder", b"d\n", ()), ("ISO image", b"", (self.iso,)),
                 ("raw image", b"", (self.cue,))]
        for what, drive, args in kinds:
            for batch, typed, want in [("voice files", PCM, self.want_pcm),
                                       ("movie files", EPK, self.want_epk)]:
                with self.subTest(what + ", " + batch):
                    run = self.run_in(what + batch, drive + typed, args)
                    self.assertEqual(run.status, 0, run.told())
                    self.assertTrue(self.console(run).endswith(b"Success > "
                                                        + (b"BIG.PCM" if typed == PCM else b"E001")
                                                        + b"\n\n"), run.told())
                    got = self.outputs(run)
                    self.assertEqual(sorted(got), sorted(want))
                    for name in want:
                        self.assertEqual(got[name], want[name], name)

    def test_a_file_cut_part_way_writes_nothing(self):
        # The image ends inside each file, well past its first piece; an
        # older WAV file stays as it was and no temporary file is left.
        for name, typed, out, head in [
                ("BIG.PCM", PCM, "BIG.WAV", disc_question() + b"22050Hz mode.\n\n"),
                ("E001.EPK", EPK, "E001_01.WAV", b"")]:
            with self.subTest(name):
                first, size = next((b, s) for n, (b, s) in extents(self.iso).items()
                                   if n == name)
                cut = self.tmp / (name + ".iso")
                with open(self.iso, "rb") as f:
                    cut.write_bytes(f.read(first * 2048 + size // 2))
                self.cwd = self.tmp / ("cut-" + name)
                self.cwd.mkdir()
                earlier = b"an older WAV file, kept byte for byte\n"
                (self.cwd / out).write_bytes(earlier)
                run = self.run_tool(typed, args=[os.fspath(cut)])
                self.assertTrue(self.console(run).endswith(head + READ_FAIL + b"Failure > "
                                                    + name.encode() + b"\n\n"), run.told())
                self.assertEqual(run.status, 1)
                self.assertEqual(self.outputs(run), {out: earlier})

    @native_only("strace follows the native process")
    def test_each_file_is_opened_once_for_its_whole_walk(self):
        # Every piece of a file is read through the one descriptor opened
        # for it: the batches, and the listing that walks a movie file.
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("no strace (tools/install-test-deps installs it)")
        self.map_drive("d", self.folder)
        for what, typed, args, name in [
                ("voice files", b"d\n" + PCM, (), "BIG.PCM"),
                ("movie files", b"d\n" + EPK, (), "E001.EPK"),
                ("listing, voice file", b"", ("--list", self.folder), "BIG.PCM"),
                ("listing, movie file", b"", ("--list", self.folder), "E001.EPK")]:
            with self.subTest(what):
                self.cwd = self.tmp / what
                self.cwd.mkdir()
                log = self.tmp / (what + ".strace")
                # LeakSanitizer cannot run under ptrace: the sanitized build
                # checks leaks in every other test.
                asan = (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
                cmd, env = self.command(args=[os.fspath(a) for a in args],
                                        env={"ASAN_OPTIONS": asan})
                p = subprocess.run([strace, "-f", "-qq", "-e", "trace=open,openat", "-o",
                                    str(log)] + cmd, input=typed, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, cwd=self.cwd, env=env, timeout=120)
                self.assertEqual(p.returncode, 0, p.stderr[-600:])
                opened = [line for line in log.read_text(errors="replace").splitlines()
                          if "/" + name + '"' in line]
                self.assertEqual(len(opened), 1, opened)

    def skip_if_sanitized(self):
        with open(harness.EXE, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a sanitized build reserves more memory than any limit allows")

    def run_limited(self, where, args, limit):
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        return self.run_in(where, PCM, args, preexec_fn=limited)

    @native_only("the memory limit is set on the native process")
    def test_a_raw_image_short_of_memory_says_so(self):
        # Under the least memory in which the ISO image converts (about 8
        # MB here: `ulimit -v 8000`), the folder converts too, and the raw
        # image of the same disc, read through a buffer of raw sectors
        # beside the piece, is told short of memory: the image is whole.
        self.skip_if_sanitized()
        low, high = 1 * MiB, 256 * MiB  # too little to start; enough
        self.assertEqual(self.run_limited("enough", (self.iso,), high).status, 0)
        while high - low > 64 * 1024:
            mid = (low + high) // 2
            if self.run_limited("iso-%d" % mid, (self.iso,), mid).status == 0:
                high = mid
            else:
                low = mid
        folder = self.run_limited("folder", (self.folder,), high)
        self.assertEqual(folder.status, 0, folder.told())
        self.assertEqual(self.outputs(folder), self.want_pcm)
        run = self.run_limited("raw", (self.cue,), high)
        self.assertEqual(run.status, 1, run.told())
        self.assertEqual(self.console(run), title() + menu() + disc_question()
                         + b"22050Hz mode.\n\n" + err("ST_NO_MEMORY", b"in fread_chk\n")
                         + b"Failure > BIG.PCM\n\n")
        self.assertRegex(run.stderr, rb"^orum-voice: BIG.PCM: not enough memory for a buffer of "
                         rb"\d+ bytes to read it by\norum-voice: 1 of 1 file failed\n$")
        self.assertEqual(self.outputs(run), {})

    @native_only("the memory limit is set on the native process")
    def test_a_memory_limit_well_below_the_file(self):
        self.skip_if_sanitized()
        big = self.tmp / "bigdisc"
        big.mkdir()
        size = 96 * MiB + 1
        with open(big / "HUGE.PCM", "wb") as f:
            piece = random.Random(3).randbytes(MiB)
            for _ in range(96):
                f.write(piece)
            f.write(b"\x01")
        self.map_drive("d", big)
        limit = 48 * MiB

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        run = self.run_in("limited", b"d\n" + PCM, preexec_fn=limited)
        self.assertEqual(run.status, 0, run.told())
        wav = run.cwd / "HUGE.WAV"
        self.assertEqual(wav.stat().st_size, 44 + size - 1)
        with open(wav, "rb") as f:
            f.seek(44 + 5 * MiB)
            self.assertEqual(f.read(16), swapped(piece[:16]))


if __name__ == "__main__":
    harness.main()
