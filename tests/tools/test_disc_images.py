#!/usr/bin/env python3
"""The disc reader held against real image tools.

Images of one folder of voice-like files are made by genisoimage and by
xorriso, with and without Joliet, and wrapped into raw images of Mode 1,
Mode 2 Form 1 and 2448-byte sectors with CUE sheets (tools/disc_image.py).
Through the driver disc_dump, the reader must list the same root as
libcdio's iso-info, read the bytes that lie at each file's extent in the
ISO and that the folder holds, read a raw image as its ISO, and start the
data track of a CUE sheet where libcdio's cd-info does; bchunk must turn the
raw images back into the ISO.

The rips that tools/disc_image.py writes from the published layouts
(CloneCD, Alcohol 120%, Nero, cdrdao, several sessions) are held against
Debian's converters: ccd2iso, mdf2iso, nrg2iso and iat must turn each into
the ISO it was made of, toc2cue must turn a .toc into the sheet of the same
tracks, chdman must take a sheet into a CHD and give it back as a sheet that
reads as the ISO, and xorriso must find the folder in a later session laid
at its address on the disc.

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
                         stderr=subprocess.PIPE, check=False, timeout=60)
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


def cd_info_data_lsn(cue):
    """The first sector of the first data track, from cd-info's track list:
    "  2: 00:06:00  000300 XA ..." (the MSF counts the 2 seconds before
    sector 0)."""
    text = subprocess.run(["cd-info", "--no-header", "--no-device-info", "--no-analyze",
                           "--cue-file", str(cue)], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True).stdout.decode()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[0].rstrip(":").isdigit() and fields[0] != "170:":
            if fields[3] != "audio":
                return int(fields[2])
    raise AssertionError("cd-info lists no data track in %s:\n%s" % (cue, text))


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

    def test_cue_sheets_start_the_data_track_where_cd_info_does(self):
        """A whole-disc dump: audio tracks, then the data track, in one
        file, with pregaps; cd-info (libcdio) reads the same sheet."""
        need("cd-info")
        iso = self.iso("genisoimage", True)
        expected = our_root(iso)
        # What comes before the data track: sectors of audio, the sheet's lines.
        sheets = {
            "audio first": (300, ["  TRACK 01 AUDIO", "    INDEX 01 00:00:00"]),
            "two audio tracks, pregap": (500, ["  TRACK 01 AUDIO", "    INDEX 01 00:00:00",
                                               "  TRACK 02 AUDIO", "    INDEX 00 00:01:00",
                                               "    INDEX 01 00:02:10"]),
        }
        for mode in (1, 2):
            for what, (audio, lines) in sheets.items():
                with self.subTest(what=what, mode=mode):
                    stem = "mixed-%d-%d" % (mode, audio)
                    raw = self.dir / (stem + ".bin")
                    disc_image.wrap_raw(iso, raw, mode, 2352)
                    data = raw.read_bytes()
                    raw.write_bytes(bytes(2352 * audio) + data)
                    m, rest = divmod(audio, 75 * 60)
                    sec, frame = divmod(rest, 75)
                    cue = self.dir / (stem + ".cue")
                    cue.write_text("\r\n".join(
                        ['REM COMMENT "a whole disc"', 'FILE "%s" BINARY' % raw.name] + lines +
                        ["  TRACK %02d MODE%d/2352" % (len(lines) // 2 + 1, mode),
                         "    INDEX 00 %02d:%02d:%02d" % (m, max(sec - 2, 0), frame),
                         "    INDEX 01 %02d:%02d:%02d" % (m, sec, frame)]) + "\r\n")
                    name, sector, offset, start = dump(cue, "track").decode().split()
                    self.assertEqual((name, int(sector), int(offset)),
                                     (raw.name, 2352, 16 if mode == 1 else 24))
                    self.assertEqual(int(start), cd_info_data_lsn(cue) * 2352)
                    self.assertEqual(int(start), audio * 2352)
                    self.assertEqual(our_root(cue), expected)

    def test_a_damaged_copy_is_refused_with_a_reason(self):
        iso = self.iso("genisoimage", False)
        cut = self.dir / "cut.iso"
        cut.write_bytes(iso.read_bytes()[:16 * BLOCK + 3])
        out = subprocess.run([DUMP, str(cut), "list"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, check=False)
        self.assertEqual(out.returncode, 1)
        self.assertIn(b"no ISO 9660 volume descriptor", out.stderr)


def convert(tool, *args, cwd=None):
    """Runs a converter of Debian's; its output on failure."""
    need(tool)
    out = subprocess.run([tool] + [os.fspath(a) for a in args], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, check=False, timeout=120, cwd=cwd)
    if out.returncode != 0:
        raise AssertionError("%s %s: %s" % (tool, " ".join(map(str, args)),
                                            out.stdout[-2000:].decode(errors="replace")))
    return out.stdout


def sheet_tracks(text):
    """[(track, mode, {index: position})] of a CUE sheet's text, its
    keywords in any case and its line ends either way."""
    tracks = []
    for line in text.replace("\r\n", "\n").splitlines():
        words = line.split()
        if words[:1] == ["TRACK"]:
            tracks.append((int(words[1]), words[2], {}))
        elif words[:1] == ["INDEX"]:
            tracks[-1][2][int(words[1])] = words[2]
    return tracks


class Rips(unittest.TestCase):
    """The rips of one ISO, written from the published layouts of their
    formats, against the converters that players use on them."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="orum-rips-")
        cls.dir = pathlib.Path(cls.tmp.name)
        folder = cls.dir / "disc"
        make_folder(folder)
        cls.folder = folder
        cls.iso_path = cls.dir / "disc.iso"
        need("genisoimage")
        disc_image.make_iso(folder, cls.iso_path)
        cls.iso = cls.iso_path.read_bytes()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def assertTheIso(self, path, iso, what):
        data = pathlib.Path(path).read_bytes()
        self.assertEqual(len(data), len(iso), what)
        self.assertTrue(data == iso, "%s: not the ISO's bytes" % what)

    def assertReadsAsTheFolder(self, rip):
        """The tool's reads of `rip` (through disc_dump) are the folder's
        root and files."""
        rows = our_root(rip)
        self.assertEqual(sorted(row[3] for row in rows), sorted({n.split("/")[0] for n in FILES}))
        self.check_same_files(rip, rows)

    def iso_at(self, lba):
        """The ISO of the folder for a data track at the disc's address
        `lba`, its addresses counted from the start of the disc."""
        if lba == 0:
            return self.iso
        path = self.dir / ("at-%d.iso" % lba)
        if not path.exists():
            disc_image.make_later_session(self.folder, path, lba)
        return path.read_bytes()

    def tracks(self, mode, sector, audio=0, pregap=0):
        """(tracks, the ISO they hold): the ISO as a data track, after
        `audio` sectors of sound and its pregap, or as the first track, its
        index 1 at address 0 after the pregap that the rip keeps."""
        lba = audio + pregap if audio else 0
        iso = self.iso_at(lba)
        out = [disc_image.audio_track(audio, 0)] if audio else []
        out.append(disc_image.data_track(iso, mode, sector, lba=lba, pregap=pregap))
        return out, iso

    def test_an_ecm_file_unpacks_to_the_raw_image_it_came_from(self):
        """Data of each mode with Form 2 sectors after it, Mode 2 after the
        pregap kept as zeros: the ECM file reads as the raw image, every
        byte (sync, headers, EDC and ECC made again), and its volume as the
        folder."""
        for mode in (1, 2):
            with self.subTest(mode=mode):
                pregap = bytes(150 * 2352) if mode == 2 else b""
                raw = pregap + disc_image.whole_raw(self.iso, mode, 0, form2=3)
                ecm = self.dir / ("mode%d.bin.ecm" % mode)
                disc_image.write_ecm(raw, ecm)
                self.assertLess(ecm.stat().st_size, len(raw) * 0.9)
                got = dump(ecm, "image")
                self.assertEqual(len(got), len(raw))
                self.assertTrue(got == raw, "not the raw image's bytes")
                self.assertReadsAsTheFolder(ecm)

    def test_ccd2iso_and_iat_turn_the_clonecd_image_into_the_iso(self):
        for mode, audio in ((1, 0), (2, 0), (1, 300), (2, 300)):
            with self.subTest(mode=mode, audio=audio):
                ccd = self.dir / ("clone-%d-%d.ccd" % (mode, audio))
                tracks, iso = self.tracks(mode, 2352, audio)
                img = disc_image.write_ccd(ccd, tracks)
                self.assertEqual(img, ccd.with_suffix(".img"))
                sectors = img.stat().st_size // 2352
                self.assertEqual(ccd.with_suffix(".sub").stat().st_size, sectors * 96)
                text = ccd.read_bytes().decode()
                self.assertTrue(text.startswith("[CloneCD]\r\n"), text[:40])
                data = "[TRACK %d]\r\nMODE=%d\r\nINDEX 1=%d\r\n" % (2 if audio else 1, mode, audio)
                self.assertIn(data, text)
                if not audio:  # ccd2iso reads a data track that starts the image
                    out = self.dir / (ccd.stem + ".ccd2iso.iso")
                    convert("ccd2iso", img, out)
                    self.assertTheIso(out, iso, "ccd2iso " + ccd.name)
                out = self.dir / (ccd.stem + ".iat.iso")
                convert("iat", img, out)
                self.assertTheIso(out, iso, "iat " + ccd.name)
                self.assertReadsAsTheFolder(ccd)

    def test_mdf2iso_and_iat_turn_the_alcohol_image_into_the_iso(self):
        for mode, sector, audio in ((1, 2352, 0), (2, 2352, 0), (1, 2448, 0), (2, 2448, 0),
                                    (1, 2048, 0), (1, 2352, 300)):
            with self.subTest(mode=mode, sector=sector, audio=audio):
                mds = self.dir / ("alcohol-%d-%d-%d.mds" % (mode, sector, audio))
                tracks, iso = self.tracks(mode, sector, audio)
                mdf = disc_image.write_mds(mds, tracks)
                self.assertEqual(mdf, mds.with_suffix(".mdf"))
                head = mds.read_bytes()
                self.assertEqual(head[:18], b"MEDIA DESCRIPTOR\x01\x03")
                self.assertTrue(head.endswith(b"*.mdf\x00"))
                # mdf2iso takes the user bytes of Mode 1 raw sectors alone,
                # and knows an image of 2048-byte sectors for an ISO.
                if (mode, sector, audio) == (1, 2352, 0):
                    out = self.dir / (mds.stem + ".mdf2iso.iso")
                    convert("mdf2iso", mdf, out)
                    self.assertTheIso(out, iso, "mdf2iso " + mds.name)
                if sector == 2048:
                    self.assertIn(b"already ISO9660", convert("mdf2iso", mdf))
                out = self.dir / (mds.stem + ".iat.iso")
                convert("iat", mdf, out)
                self.assertTheIso(out, iso, "iat " + mds.name)
                self.assertReadsAsTheFolder(mds)

    def test_nrg2iso_and_iat_turn_the_nero_image_into_the_iso(self):
        for v2 in (False, True):
            for dao in (True, False):
                for mode, sector in ((1, 2048), (2, 2048), (1, 2352), (2, 2352)):
                    with self.subTest(v2=v2, dao=dao, mode=mode, sector=sector):
                        nrg = self.dir / ("nero-%s-%s-%d-%d.nrg" % (
                            "v2" if v2 else "v1", "dao" if dao else "tao", mode, sector))
                        tracks, iso = self.tracks(mode, sector, pregap=150)
                        disc_image.write_nrg(nrg, tracks, v2, dao)
                        data = nrg.read_bytes()
                        tail = data[-12:] if v2 else data[-8:]
                        self.assertEqual(tail[:4], b"NER5" if v2 else b"NERO")
                        chain = int.from_bytes(tail[4:], "big")
                        self.assertEqual(chain, (150 + len(self.iso) // BLOCK) * sector)
                        self.assertEqual(data[chain:chain + 4],
                                         (b"CUEX" if v2 else b"CUES") if dao else
                                         (b"ETN2" if v2 else b"ETNF"))
                        if sector == 2048:
                            # nrg2iso drops the two seconds of pregap that
                            # Nero keeps, and copies the rest as it is.
                            out = self.dir / (nrg.stem + ".nrg2iso.iso")
                            convert("nrg2iso", nrg, out)
                            got = out.read_bytes()
                            self.assertEqual(got, self.iso + data[chain:])
                        out = self.dir / (nrg.stem + ".iat.iso")
                        convert("iat", nrg, out)
                        self.assertTheIso(out, iso, "iat " + nrg.name)
                        self.assertReadsAsTheFolder(nrg)

    def test_toc2cue_gives_the_sheet_of_the_same_tracks(self):
        cases = {
            "mode1": (self.tracks(1, 2048), 0),
            "mode1 raw": (self.tracks(1, 2352), 0),
            "mode2 raw": (self.tracks(2, 2352), 0),
            "pregap kept": (self.tracks(1, 2352, pregap=150), 0),
            "pregap not kept": (self.tracks(1, 2352), 150),
            "sound first": (self.tracks(2, 2352, audio=300, pregap=150), 0),
        }
        for n, (what, ((tracks, _), zero_pregap)) in enumerate(cases.items()):
            with self.subTest(what):
                toc = self.dir / ("cdrdao-%d.toc" % n)
                disc_image.write_toc(toc, tracks, zero_pregap)
                self.assertEqual(toc.read_text().count("PREGAP"), 1 if zero_pregap else 0)
                cue = self.dir / ("cdrdao-%d.cue" % n)
                convert("toc2cue", toc, cue)
                theirs = sheet_tracks(cue.read_text())
                ours = sheet_tracks(disc_image.disc_cue_text("x.bin", tracks))
                self.assertEqual(theirs, ours)
                self.assertReadsAsTheFolder(toc)
                self.assertReadsAsTheFolder(cue)

    def test_chdman_takes_the_sheet_and_gives_back_one_that_reads(self):
        for audio in (0, 300):
            with self.subTest(audio=audio):
                cue = self.dir / ("chd-%d.cue" % audio)
                disc_image.write_disc_cue(cue, self.tracks(1, 2352, audio, 150 if audio else 0)[0])
                chd = cue.with_suffix(".chd")
                convert("chdman", "createcd", "-i", cue, "-o", chd, "-f")
                self.assertEqual(chd.read_bytes()[:8], b"MComprHD")
                back = self.dir / ("chd-%d-back.cue" % audio)
                convert("chdman", "extractcd", "-i", chd, "-o", back, "-f")
                self.assertEqual([t[1] for t in sheet_tracks(back.read_text())],
                                 ["AUDIO", "MODE1/2352"] if audio else ["MODE1/2352"])
                self.assertReadsAsTheFolder(cue)
                self.assertReadsAsTheFolder(back)

    def check_same_files(self, image, rows):
        for kind, _, _, name in rows:
            if kind == "-" and name in FILES:
                self.assertEqual(dump(image, "cat", name), (self.folder / name).read_bytes(), name)

    def test_a_later_session_at_its_address_holds_the_folder(self):
        """A session made after another (-C with -M) or after sound alone
        (-C alone, a CD-Extra) counts its addresses from the disc's start:
        laid there on the disc, xorriso loads the folder from it."""
        need("xorriso")
        first = self.dir / "first"
        first.mkdir()
        (first / "A.PCM").write_bytes((self.folder / "A.PCM").read_bytes())
        session1 = self.dir / "session1.iso"
        disc_image.make_iso(first, session1)
        sectors1 = session1.stat().st_size // BLOCK
        start = sectors1 + disc_image.SESSION_GAP
        for tool in ("genisoimage", "xorriso"):
            for previous in (session1, None):
                with self.subTest(tool=tool, after="data" if previous else "sound"):
                    later = self.dir / ("later-%s-%s.iso" % (tool, bool(previous)))
                    disc_image.make_later_session(self.folder, later, start, previous, tool)
                    disc = self.dir / "whole-disc.iso"
                    with open(disc, "wb") as f:
                        # Sound stands in the place of the first session
                        # of a CD-Extra: nothing there to take for a volume.
                        f.write(session1.read_bytes() if previous else
                                disc_image.audio_track(sectors1, 0).data[:sectors1 * BLOCK])
                        f.seek(start * BLOCK)
                        f.write(later.read_bytes())
                    out = self.dir / ("loaded-%s-%s" % (tool, bool(previous)))
                    convert("xorriso", "-abort_on", "FAILURE", "-load", "sbsector", str(start),
                            "-indev", "stdio:" + str(disc), "-osirrox", "on",
                            "-extract", "/", out)
                    for name in FILES:
                        self.assertEqual((out / name).read_bytes(),
                                         (self.folder / name).read_bytes(), name)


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
