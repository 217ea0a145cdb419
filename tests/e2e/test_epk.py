"""The movie batch end to end: movie files built with tools/epk_format.py on
the disc, every voice written as a numbered WAV file into the current folder
and read back by Python's wave module and by sox or ffprobe."""

import os
import random

import harness
import wavcheck
from harness import banner, err, menu

import epk_format as epk  # tools/, on the path through harness

TYPED = b"d\n1\n"
START = banner() + menu()
NO_VOICE = b"NO VOICE\n"


def samples(n, seed):
    """`n` bytes of big-endian sample data, as noisy as a voice gets."""
    return random.Random(seed).randbytes(n)


def voice(n, seed, bodies=(5880,)):
    """The chunks of a voice of `n` sample bytes, and what the tool gathers."""
    chunks, gathered = epk.voice_chunks(samples(n, seed), bodies)
    return b"".join(chunks), gathered


def done(*names):
    return b"".join(b"done > " + n.encode() + b"\n" for n in names)


def success(name):
    return b"Success > " + name.encode() + b"\n\n"


def failure(name):
    return b"Failure > " + name.encode() + b"\n\n"


def reason(name, why):
    """The line of standard error that tells why `name` failed."""
    return b"orum-voice: " + name.encode() + b": " + why


NO_VOICE_REASON = reason("E001.EPK", b"no voice in this movie file")


class EpkCase(harness.ToolCase):
    def assert_voices(self, run, base, voices, rate):
        """The run wrote exactly base_01.WAV ... holding `voices` swapped."""
        names = ["%s_%02d.WAV" % (base, k) for k in range(1, len(voices) + 1)]
        self.assertEqual(run.files(), sorted(names))
        for name, gathered in zip(names, voices):
            wavcheck.assert_wav(self, run.cwd / name, rate, wavcheck.swapped(gathered))


class Voices(EpkCase):
    def test_two_voices_at_the_rate_of_the_movie(self):
        # The first voice has no tail: the second voice's head ends it.
        v1, g1 = voice(11024 + 5144 + 5880, 1, bodies=(5144, 5880))
        v2, g2 = voice(11024 + 5148 + 5148 + 36, 2, bodies=(5148, 5148))
        image = epk.movie(22050, [epk.filler(40, 1), v1, v2, epk.filler(400, 2)])
        self.assertEqual(image[8:10], b"\x56\x22")
        self.put("E001.EPK", image)
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + done("E001_01.WAV", "E001_02.WAV") + success("E001"))
        self.assertEqual(run.status, 0)
        self.assert_voices(run, "E001", [g1, g2], 22050)

    def test_filler_between_chunks_and_a_voice_cut_by_the_end(self):
        head, g1 = voice(11024, 3, bodies=())
        body = epk.body(samples(5880, 4))
        tail = epk.tail(samples(20, 5))
        # The second voice reaches past the end of the file: what lies
        # inside the file is its voice.
        v2 = voice(11024, 6, bodies=())[0]
        image = epk.movie(18000, [head, epk.filler(12, 7), body, epk.filler(8, 8), tail,
                                  epk.filler(4, 9), v2[:16 + 100]])
        self.put("E001.EPK", image)
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + done("E001_01.WAV", "E001_02.WAV") + success("E001"))
        self.assert_voices(run, "E001", [g1 + body[16:] + tail[16:], v2[16:16 + 100]], 18000)

    def test_signatures_out_of_the_searched_area_are_not_found(self):
        v, _ = voice(11024 + 20, 10, bodies=())
        cases = [
            ("before the scan start", epk.movie_header(22050, 11020) + v),
            ("at the start of the file", v),
            ("two bytes off the grid", epk.movie(22050, [b"\x80\x81", v])),
            ("one byte off the grid", epk.movie(22050, [b"\x80", v, b"\x80\x80\x80"])),
            ("three bytes off the grid", epk.movie(22050, [b"\x80" * 7, v])),
        ]
        for what, image in cases:
            with self.subTest(what):
                self.put("E001.EPK", image)
                run = self.run_tool(TYPED)
                self.assertConsole(run, START + NO_VOICE + failure("E001"))
                harness.assert_reasons(self, run, [NO_VOICE_REASON], 1)
                self.assertEqual(run.files(), [])

    def test_files_too_short_for_a_voice(self):
        cases = [
            ("one byte short of a head's header", epk.movie_header(22050) + b"\0" * 15),
            ("one byte short of the rate field", b"EPKMOVIE\x56"),
            ("a single byte", b"\x56"),
            ("just the rate field", b"\0" * 8 + b"\x56\x22"),
        ]
        for what, image in cases:
            with self.subTest(what):
                self.put("E001.EPK", image)
                run = self.run_tool(TYPED)
                self.assertConsole(run, START + NO_VOICE + failure("E001"))
                harness.assert_reasons(self, run, [NO_VOICE_REASON], 1)
                self.assertEqual(run.files(), [])

    def test_a_signature_at_the_very_end_gathers_nothing(self):
        # A voice of no sample bytes cannot be swapped nor written; the
        # voices before it are.
        untailed, g1 = voice(11024 + 5880, 16)
        tailed, g2 = voice(11024 + 5880 + 8, 17)
        cases = [("alone", [], []),
                 ("ending a voice without a tail", [untailed], [g1]),
                 ("after a voice's tail", [tailed], [g2])]
        for n, (what, before, gathered) in enumerate(cases):
            with self.subTest(what):
                self.cwd = self.tmp / ("run%d" % n)
                self.cwd.mkdir()
                self.put("E001.EPK", epk.movie(22050, before + [epk.SIGNATURE]))
                run = self.run_tool(TYPED)
                written = ["E001_%02d.WAV" % k for k in range(1, len(before) + 1)]
                self.assertConsole(run, START + done(*written) +
                                   err("ST_BAD_ARG", b"in x_endian\n") + failure("E001"))
                last = "E001_%02d.WAV" % (len(before) + 1)
                harness.assert_reasons(
                    self, run, [reason("E001.EPK", b"no whole sample for " + last.encode())], 1)
                self.assert_voices(run, "E001", gathered, 22050)

    def test_rate_field_of_zero(self):
        v1, _ = voice(11024 + 20, 11, bodies=())
        v2, _ = voice(11024 + 20, 12, bodies=())
        self.put("E001.EPK", epk.movie(0, [v1, v2]))
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + err("ST_BAD_ARG", b"in wav_out\n") + failure("E001"))
        harness.assert_reasons(self, run, [reason("E001.EPK", b"its sample rate is 0")], 1)
        self.assertEqual(run.files(), [])

    def test_the_hundredth_voice_has_three_digits(self):
        parts, gathered = [], []
        for k in range(100):
            v, g = voice(11024 + 4, 100 + k, bodies=())
            parts.append(v)
            gathered.append(g)
        self.put("E001.EPK", epk.movie(22050, parts))
        run = self.run_tool(TYPED)
        names = ["E001_%02d.WAV" % k for k in range(1, 101)]
        self.assertEqual(names[-1], "E001_100.WAV")
        self.assertConsole(run, START + done(*names) + success("E001"))
        self.assertEqual(run.files(), sorted(names))
        for name, g in zip(names, gathered):
            self.assertEqual(run.read(name)[44:], wavcheck.swapped(g), name)
        wavcheck.assert_wav(self, run.cwd / names[-1], 22050, wavcheck.swapped(gathered[-1]))

    def test_a_lower_case_name_is_found(self):
        v, g = voice(11024 + 5144 + 8, 13, bodies=(5144,))
        self.put("e001.epk", epk.movie(22050, [v]))
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + done("e001_01.WAV") + success("e001"))
        self.assert_voices(run, "e001", [g], 22050)

    def test_a_second_run_replaces_the_files(self):
        v, _ = voice(11024 + 5880 + 100, 14)
        self.put("E001.EPK", epk.movie(22050, [v, v]))
        self.run_tool(TYPED)
        v, g = voice(11024 + 40, 15, bodies=())
        self.put("E001.EPK", epk.movie(8000, [v]))
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + done("E001_01.WAV") + success("E001"))
        # The second file of the first run is not the tool's to remove.
        self.assertEqual(run.files(), ["E001_01.WAV", "E001_02.WAV"])
        wavcheck.assert_wav(self, run.cwd / "E001_01.WAV", 8000, wavcheck.swapped(g))


class Batch(EpkCase):
    def test_two_movie_files_in_one_run(self):
        a1, ga1 = voice(11024 + 5880 + 8, 20)
        a2, ga2 = voice(11024 + 5880 + 12, 21)
        b1, gb1 = voice(11024 + 5148 + 5880 + 16, 22, bodies=(5148, 5880))
        self.put("E001.EPK", epk.movie(22050, [a1, epk.filler(20, 3), a2]))
        self.put("E002.EPK", epk.movie(18000, [epk.filler(1000, 4), b1]))
        # Neither is a movie file of the batch.
        self.put("E01.EPK", epk.movie(22050, [b1]))
        self.put("A001.EPK", epk.movie(22050, [b1]))
        run = self.run_tool(TYPED)
        self.assertEqual(run.status, 0)
        out = self.console(run)
        self.assertTrue(out.startswith(START))
        blocks = out[len(START):].split(b"\n\n")
        self.assertEqual(blocks[-1], b"")
        # The blocks come in the order of the directory.
        self.assertEqual(sorted(blocks[:-1]), sorted([
            done("E001_01.WAV", "E001_02.WAV") + b"Success > E001",
            done("E002_01.WAV") + b"Success > E002",
        ]))
        self.assertEqual(run.files(), ["E001_01.WAV", "E001_02.WAV", "E002_01.WAV"])
        wavcheck.assert_wav(self, run.cwd / "E001_01.WAV", 22050, wavcheck.swapped(ga1))
        wavcheck.assert_wav(self, run.cwd / "E001_02.WAV", 22050, wavcheck.swapped(ga2))
        wavcheck.assert_wav(self, run.cwd / "E002_01.WAV", 18000, wavcheck.swapped(gb1))

    def test_an_empty_file_cannot_be_given_memory(self):
        self.put("E002.EPK", b"")
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + err("ST_NO_MEMORY", b"in dec_epk\n")
                           + failure("E002.EPK"))
        harness.assert_reasons(self, run, [reason("E002.EPK", b"the file is empty")], 1)
        self.assertEqual(run.files(), [])

    def test_a_failing_write_keeps_the_voices_before_it(self):
        voices = [voice(11024 + 8, 30 + k, bodies=()) for k in range(3)]
        self.put("E001.EPK", epk.movie(22050, [v for v, _ in voices]))
        (self.cwd / "E001_02.WAV").mkdir()
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + done("E001_01.WAV")
                           + err("ST_WRITE_FAIL", b"in wav_out\n") + failure("E001"))
        in_the_way = (b"a folder of that name is in the way" if harness.WINE
                      else b"Is a directory")
        harness.assert_reasons(self, run, [reason("E001_02.WAV", in_the_way)], 1)
        self.assertEqual(run.files(), ["E001_01.WAV", "E001_02.WAV"])
        self.assertEqual(os.listdir(self.cwd / "E001_02.WAV"), [])
        wavcheck.assert_wav(self, run.cwd / "E001_01.WAV", 22050,
                            wavcheck.swapped(voices[0][1]))

    def test_no_movie_file_ends_the_program(self):
        cases = [("empty disc", [])]
        if not harness.WINE:
            # Under Wine "?" may match nothing and short names match too.
            cases.append(("names the pattern does not take",
                          ["E01.EPK", "E0001.EPK", "A001.EPK", "E001.EPKX", "E001.PCM"]))
        for what, names in cases:
            with self.subTest(what):
                for name in names:
                    self.put(name, epk.movie(22050, [voice(11024, 40, bodies=())[0]]))
                run = self.run_tool(TYPED)
                self.assertConsole(run, START + err("ST_NO_FILE"))
                self.assertEqual(run.status, 255)
                self.assertEqual(run.files(), [])



class Order(EpkCase):
    @harness.native_only("Wine lists the names of a Linux folder in its own order")
    def test_movies_are_taken_in_name_order(self):
        in_order = ["E001", "e002", "E010", "EA01", "E_AB"]
        for k, base in enumerate(["E_AB", "E010", "e002", "EA01", "E001"]):
            v, _ = voice(11024, 40 + k, bodies=())
            self.put(base + (".epk" if base.islower() else ".EPK"),
                     epk.movie(22050, [epk.filler(40, k), v]))
        run = self.run_tool(TYPED)
        self.assertConsole(run, START + b"".join(
            done(base + "_01.WAV") + success(base) for base in in_order))
        self.assertEqual(run.status, 0)

if __name__ == "__main__":
    harness.main()
