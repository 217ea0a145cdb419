"""A PCM voice file of a folder at the size past which a WAV file cannot hold
its samples: an image cannot hold so big a file (ISO 9660 gives a file 32
bits of size), a folder can.  A WAV file's RIFF size field, its size less 8,
is 32 bits: it holds at most MOST bytes of 16-bit samples.  A file of more
fails with the reason, and its WAV file holds the first MOST bytes of them;
the listing gives the file's true size.

The files are sparse, but each conversion writes a WAV file of 4 GiB (some
10 s, 15 s with the sanitizers): the two of them here are the only such
runs of the end-to-end tests, and each WAV file is removed once checked.
"""

import os
import struct
import wave

import harness
from harness import banner, disc_question, err, menu

MOST = 4294967258  # (2**32 - 1 - 36) rounded down to whole 16-bit samples
HEAD = b"\x12\x34\x56\x78"
TAIL = b"\xaa\xbb\xcc\xdd"  # the last four sample bytes that a WAV file holds
# MOST bytes of samples at 22050 Hz, as the listing gives them.
SECONDS = b"97391.547800"


def too_long(size):
    """The reason on standard error for a HUGE.PCM of `size` bytes."""
    return (b"orum-voice: HUGE.WAV: %d bytes of samples, more than a WAV file holds "
            b"(4294967258 bytes at most, 4 GiB less its header); it holds the first "
            b"4294967258" % (size // 2 * 2))


class HugeFiles(harness.ToolCase):
    def huge_pcm(self, size):
        """HUGE.PCM of `size` bytes, sparse: HEAD at its start, TAIL where
        the samples that a WAV file holds end."""
        path = self.disc / "HUGE.PCM"
        with open(path, "wb") as f:
            f.write(HEAD)
            f.seek(MOST - len(TAIL))
            f.write(TAIL)
        try:
            os.truncate(path, size)
        except OSError as e:
            self.skipTest("no sparse file of %d bytes here: %s" % (size, e))

    def assertMostHeld(self, wav):
        """The WAV file holds the first MOST bytes of samples, swapped, and
        its sizes say so."""
        self.assertEqual(os.path.getsize(wav), 44 + MOST)
        with open(wav, "rb") as f:
            header = f.read(44)
            first = f.read(4)
            f.seek(-4, os.SEEK_END)
            last = f.read()
        self.assertEqual(struct.unpack("<4sI4s4sIHHIIHH4sI", header),
                         (b"RIFF", 44 + MOST - 8, b"WAVE", b"fmt ", 16, 1, 1, 22050,
                          44100, 2, 16, b"data", MOST))
        self.assertEqual((first, last), (b"\x34\x12\x78\x56", b"\xbb\xaa\xdd\xcc"))
        with wave.open(os.fspath(wav)) as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate(),
                              w.getnframes()), (1, 2, 22050, MOST // 2))

    def test_the_most_is_converted_and_two_bytes_more_fail(self):
        head = banner() + menu() + disc_question() + b"22050Hz mode.\n\n"
        for size, result, reasons in [
                (MOST, b"done > HUGE.WAV\nSuccess > HUGE.PCM\n\n", []),
                (MOST + 2, err("ST_WRITE_FAIL", b"in wav_out\n") + b"Failure > HUGE.PCM\n\n",
                 [too_long(MOST + 2)])]:
            with self.subTest(size=size):
                self.huge_pcm(size)
                run = self.run_tool(b"d\n2\nn\n", timeout=240)
                self.assertEqual(self.console(run), head + result, run.told())
                harness.assert_reasons(self, run, reasons, 1)
                self.assertEqual(run.files(), ["HUGE.WAV"])
                try:
                    self.assertMostHeld(self.cwd / "HUGE.WAV")
                finally:
                    os.remove(self.cwd / "HUGE.WAV")

    def test_the_listing_gives_the_true_size(self):
        # Only the last byte is read: no file is written.
        for size, reasons in [(MOST, []), (MOST + 1, []), (MOST + 2, [too_long(MOST + 2)]),
                              (2**32 + 6, [too_long(2**32 + 6)]),
                              (4500 << 20, [too_long(4500 << 20)])]:
            with self.subTest(size=size):
                self.huge_pcm(size)
                run = self.run_tool(b"", args=["--list", "--pcm", os.fspath(self.disc)])
                self.assertEqual(self.console(run),
                                 b"PCM\tHUGE.PCM\t%d\tHUGE.WAV\t%s\n" % (size, SECONDS))
                self.assertEqual(run.stderr.replace(b"\r\n", b"\n"),
                                 b"".join(r + b"\n" for r in reasons))
                self.assertEqual(run.status, 1 if reasons else 0)
                self.assertEqual(run.files(), [])


if __name__ == "__main__":
    harness.main()
