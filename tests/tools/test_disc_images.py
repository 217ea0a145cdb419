#!/usr/bin/env python3
"""The disc reader held against real image tools.

Images of one folder of voice-like files are made by genisoimage and by
xorriso, with and without Joliet, and wrapped into raw images of Mode 1,
Mode 2 Form 1 and 2448-byte sectors with CUE sheets (tools/disc_image.py).
Through the driver disc_dump, the reader must list the same root as
libcdio's iso-info, read the bytes that lie at each file's extent in the
ISO and that the folder holds, and read a raw image as its ISO; bchunk must
turn the raw images back into the ISO.

    test_disc_images.py --dump PATH/disc_dump [--required]

Without --required a missing tool skips the tests that need it.
"""

import argparse
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tools"))
import disc_image  # noqa: E402

DUMP = None
REQUIRED = False
BLOCK = 2048

# The folder: names in upper and lower case, a Japanese name (kept only by
# Joliet), a name without extension, an empty file, a file of many raw
# sector runs, and a subfolder.
FILES = {
    "A.PCM": 3,
    "voice.pcm": 5000,
    "EMPTY.EPK": 0,
    "MOVIE.EPK": 70001,
    "BIG.EPK": 2 * 1024 * 1024 + 123,
    "README": 17,
    "音声.PCM": 4097,
    "SUB/X.PCM": 10,
}


def need(tool):
    if shutil.which(tool):
        return
    if REQUIRED:
        raise AssertionError("%s is not installed" % tool)
    raise unittest.SkipTest("%s is not installed" % tool)


def make_folder(root):
    rnd = random.Random(7)
    for name, size in FILES.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(rnd.randbytes(size))


def dump(image, *args):
    out = subprocess.run([DUMP, str(image)] + list(args), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=False)
    if out.returncode != 0:
        raise AssertionError("disc_dump %s %s: %s" % (image, " ".join(args),
                                                     out.stderr.decode(errors="replace")))
    return out.stdout


def our_root(image):
    """[(kind, extent, size, name)] as the reader lists the root."""
    rows = []
    for line in dump(image, "list").decode("utf-8").splitlines():
        kind, extent, size, name = line.split(" ", 3)
        rows.append((kind, int(extent), int(size), name))
    return rows


def iso_info_root(image, joliet):
    """The same from `iso-info -l`: its root section, without . and ..; a
    folder's size is that of its directory there.  Rock Ridge names are not
    asked for: the tool reads the names that Windows shows."""
    cmd = ["iso-info", "--no-header", "--no-rock-ridge", "-l", "-i", str(image)]
    if not joliet:
        cmd.insert(1, "--no-joliet")
    text = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True).stdout.decode("utf-8")
    lines = text.splitlines()
    start = lines.index("/:") + 1
    rows = []
    for line in lines[start:]:
        if not line.strip():
            break
        # "  - [LSN     32]         3 Dec 22 2026 18:53:20  A.PCM", with
        # "-rw-r--r--   1 0 0" for the kind where the image has XA fields
        head, rest = line.split("]", 1)
        kind = head.split()[0][0]
        lsn = int(head.split()[-1])
        fields = rest.split(None, 5)
        size, name = int(fields[0]), fields[5]
        if name in (".", ".."):
            continue
        rows.append((kind, lsn, size, name))
    return rows


def isoinfo_names(image):
    """The ISO 9660 names of the root as the image holds them, with their
    version suffix, from cdrkit's isoinfo: libcdio's iso-info shows Rock
    Ridge names even when told not to."""
    text = subprocess.run(["isoinfo", "-l", "-i", str(image)], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True).stdout.decode("latin-1")
    lines = text.splitlines()
    start = lines.index("Directory listing of /") + 1
    names = []
    for line in lines[start:]:
        if not line.strip():
            break
        name = line.split("]  ", 1)[1].rstrip(" ")
        if name not in (".", ".."):
            names.append(name)
    return names


class DiscImages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="orum-disc-")
        cls.dir = pathlib.Path(cls.tmp.name)
        cls.folder = cls.dir / "disc"
        make_folder(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def iso(self, tool, joliet):
        need(tool)
        out = self.dir / ("%s-%s.iso" % (tool, "j" if joliet else "plain"))
        if not out.exists():
            disc_image.make_iso(self.folder, out, joliet=joliet, tool=tool)
        return out

    def check_bytes(self, image, iso, rows, joliet):
        """Every file reads as the bytes at its extent in the ISO, and as
        the folder's file of that name."""
        data = iso.read_bytes()
        by_lower = {n.lower(): n for n in FILES}
        for kind, extent, size, name in rows:
            if kind != "-":
                continue
            got = dump(image, "cat", name)
            self.assertEqual(got, data[extent * BLOCK:extent * BLOCK + size], name)
            source = name if joliet else by_lower.get(name.lower())
            if source is not None:
                self.assertEqual(got, (self.folder / source).read_bytes(), name)

    def test_iso_images_list_as_iso_info_and_read_as_the_folder(self):
        need("iso-info")
        for tool in ("genisoimage", "xorriso"):
            for joliet in (True, False):
                with self.subTest(tool=tool, joliet=joliet):
                    iso = self.iso(tool, joliet)
                    ours = our_root(iso)
                    theirs = iso_info_root(iso, joliet)
                    self.assertEqual(len(ours), len(FILES))  # SUB/X.PCM lists as SUB
                    self.assertEqual(len(ours), len(theirs))
                    for (kind, extent, size, name), (tkind, tlsn, tsize, tname) in zip(ours, theirs):
                        self.assertEqual(kind, tkind, name)
                        self.assertEqual(extent, tlsn, name)
                        self.assertEqual(size, 0 if kind == "d" else tsize, name)
                        if joliet:
                            self.assertEqual(name, tname)
                    if not joliet:
                        need("isoinfo")
                        # "A.PCM;1", "README.;1", "SUB": the version and a
                        # bare final dot dropped.
                        raw = [n.split(";")[0] for n in isoinfo_names(iso)]
                        raw = [n[:-1] if n.endswith(".") else n for n in raw]
                        self.assertEqual([row[3] for row in ours], raw)
                    names = {row[3] for row in ours}
                    if joliet:
                        self.assertTrue({"voice.pcm", "音声.PCM", "README", "SUB"} <= names)
                    else:
                        self.assertTrue({"VOICE.PCM", "README", "SUB"} <= names)
                    self.check_bytes(iso, iso, ours, joliet)

    def test_raw_images_read_as_their_iso(self):
        kinds = [(1, 2352, 0, False), (2, 2352, 2, True), (1, 2448, 0, True), (2, 2448, 0, False),
                 (1, 2352, 2, True)]
        for tool, joliet in (("genisoimage", True), ("xorriso", False)):
            iso = self.iso(tool, joliet)
            expected = our_root(iso)
            for mode, sector, pregap, via_cue in kinds:
                with self.subTest(tool=tool, mode=mode, sector=sector, pregap=pregap, cue=via_cue):
                    stem = "%s-%s mode%d-%d-%d" % (tool, joliet, mode, sector, pregap)
                    raw = self.dir / (stem + ".bin")
                    cue = self.dir / (stem + ".cue")
                    disc_image.wrap_raw(iso, raw, mode, sector, pregap * 75)
                    disc_image.write_cue(cue, raw.name, mode, sector, pregap * 75)
                    image = cue if via_cue else raw
                    self.assertEqual(our_root(image), expected)
                    self.check_bytes(image, iso, expected, joliet)

    def test_bchunk_turns_the_raw_images_back_into_the_iso(self):
        need("bchunk")
        iso = self.iso("genisoimage", True)
        for mode, pregap in ((1, 2), (2, 0)):
            with self.subTest(mode=mode, pregap=pregap):
                raw = self.dir / ("bchunk-%d.bin" % mode)
                cue = self.dir / ("bchunk-%d.cue" % mode)
                disc_image.wrap_raw(iso, raw, mode, 2352, pregap * 75)
                disc_image.write_cue(cue, raw.name, mode, 2352, pregap * 75)
                base = self.dir / ("bchunk-%d-out" % mode)
                subprocess.run(["bchunk", str(raw), str(cue), str(base)], check=True,
                               stdout=subprocess.DEVNULL)
                back = pathlib.Path(str(base) + "01.iso")
                self.assertEqual(back.read_bytes(), iso.read_bytes())
                self.assertEqual(our_root(back), our_root(cue))

    def test_a_damaged_copy_is_refused_with_a_reason(self):
        iso = self.iso("genisoimage", False)
        cut = self.dir / "cut.iso"
        cut.write_bytes(iso.read_bytes()[:16 * BLOCK + 3])
        out = subprocess.run([DUMP, str(cut), "list"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, check=False)
        self.assertEqual(out.returncode, 1)
        self.assertIn(b"no ISO 9660 volume descriptor", out.stderr)


def main():
    global DUMP, REQUIRED
    ap = argparse.ArgumentParser()
    ap.add_argument("--dump", required=True)
    ap.add_argument("--required", action="store_true")
    args, rest = ap.parse_known_args()
    DUMP = os.path.abspath(args.dump)
    REQUIRED = args.required
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
