"""The rips that players make of a disc, each named as DISC: CloneCD,
Alcohol 120%, Nero and cdrdao rips, a BIN that keeps its pregap, discs of
several sessions and CD-Extra discs, each against the same disc read
through a drive letter; the kinds that are not read, each with its plain
reason; sheets that name their image as Windows wrote them.
"""

import gzip
import lzma
import os
import shlex
import shutil
import struct
import subprocess
import zipfile

import harness
import disc_image  # from tools/, which the harness puts on the path
import test_images as images
from disc_image import MODE1, MODE2, audio_track, data_track
from harness import title

sample_disc = harness.load_tool_script("make-sample-disc")

EPK = images.EPK
PCM = images.PCM
PCM_HEAD = images.PCM_HEAD
BAD_DRIVE = images.BAD_DRIVE

# The first session of a disc of two: an older disc, one voice of the
# folder only, so that reading it in place of the last one shows.
FIRST_SESSION_FILES = ("TONE440.PCM",)


def two_sessions(folder, store, merged, prefix):
    """The sample disc in two sessions: the first holds FIRST_SESSION_FILES,
    the later one the whole folder (made with -M when `merged`, so that the
    first session's files stay where they lie).  Gives the first session's
    bytes, the later one's, and its start on the disc, and writes each
    2048- and 2352-byte whole-disc sheet named `prefix-SECTOR.cue`."""
    first = store / "first"
    first.mkdir()
    for name in FIRST_SESSION_FILES:
        shutil.copy2(folder / name, first / name)  # its time too
    session1 = store / "session1.iso"
    disc_image.make_iso(first, session1)
    old = session1.read_bytes()
    start = len(old) // 2048 + disc_image.SESSION_GAP
    later = store / "session2.iso"
    disc_image.make_later_session(folder, later, start, previous=session1 if merged else None)
    new = later.read_bytes()
    sheets = []
    for sector in (2048, 2352):
        tracks = [data_track(old, MODE1, sector, 0), data_track(new, MODE1, sector, start,
                                                                 session=2)]
        cue = store / ("%s-%d.cue" % (prefix, sector))
        disc_image.write_disc_cue(cue, tracks)
        sheets.append(cue)
    return old, new, start, sheets


class RipCase(images.ImageCase):
    """The sample disc as a folder and as its ISO, with what reading each
    through the drive letter gives."""

    @classmethod
    def make(cls, store):
        cls.make_sample(store)
        cls.kinds = {}
        cls.add_rips(store)
        cls.made = cls.image_bytes()

    @classmethod
    def add_rips(cls, store):
        pass

    @classmethod
    def iso_at(cls, store, lba):
        """The ISO of the folder for a data track at the disc's address
        `lba`, whose addresses count from the start of the disc."""
        if lba == 0:
            return cls.iso.read_bytes()
        at = store / ("at-%d.iso" % lba)
        if not at.exists():
            disc_image.make_later_session(cls.folder, at, lba)
        return at.read_bytes()

    @classmethod
    def rip(cls, name, path):
        cls.kinds[name] = path

    def check_batch(self, typed, head):
        self.check_same_as_folder(typed, head, self.folder, self.kinds)


class Descriptors(RipCase):
    """CloneCD, Alcohol 120%, Nero and cdrdao rips, and a BIN that keeps
    its pregap: every one gives what the folder gives."""

    @classmethod
    def add_rips(cls, store):
        def tracks(mode, sector, audio=0, pregap=0):
            """The disc as one data track, after `audio` sectors of sound
            and its pregap, or as the first track, its index 1 at address
            0 after the pregap that the rip keeps."""
            lba = audio + pregap if audio else 0
            out = [audio_track(audio, 0)] if audio else []
            return out + [data_track(cls.iso_at(store, lba), mode, sector, lba=lba,
                                     pregap=pregap)]

        for mode, audio in ((MODE1, 0), (MODE2, 0), (MODE1, 300)):
            ccd = store / ("clone-%d-%d.ccd" % (mode, audio))
            disc_image.write_ccd(ccd, tracks(mode, 2352, audio))
            cls.rip(ccd.name, ccd)
        # The subchannel file named alone stands for the image beside it.
        cls.rip("clone .sub", store / "clone-1-0.sub")
        for mode, sector, audio in ((MODE1, 2352, 0), (MODE2, 2352, 0), (MODE1, 2448, 0),
                                    (MODE2, 2448, 0), (MODE1, 2048, 0), (MODE2, 2352, 300)):
            mds = store / ("alcohol-%d-%d-%d.mds" % (mode, sector, audio))
            disc_image.write_mds(mds, tracks(mode, sector, audio))
            cls.rip(mds.name, mds)
        named = store / "named.mds"  # the image by its own name, not "*.mdf"
        disc_image.write_mds(named, tracks(MODE1, 2352), image_name="Other Name.MDF")
        cls.rip(named.name, named)
        for v2 in (False, True):
            for dao in (True, False):
                for mode, sector in ((MODE1, 2048), (MODE1, 2352), (MODE2, 2352)):
                    nrg = store / ("nero-%s-%s-%d-%d.nrg" % (
                        "v2" if v2 else "v1", "dao" if dao else "tao", mode, sector))
                    disc_image.write_nrg(nrg, tracks(mode, sector, pregap=150), v2, dao)
                    cls.rip(nrg.name, nrg)
        nrg = store / "nero-sound-first.nrg"
        disc_image.write_nrg(nrg, tracks(MODE1, 2352, audio=300, pregap=150))
        cls.rip(nrg.name, nrg)
        for n, (mode, sector, audio, pregap, zeros) in enumerate(
                [(MODE1, 2048, 0, 0, 0), (MODE1, 2352, 0, 0, 0), (MODE2, 2352, 0, 0, 0),
                 (MODE2, 2048, 0, 0, 0), (MODE1, 2352, 0, 150, 0), (MODE1, 2352, 0, 0, 150),
                 (MODE2, 2352, 300, 150, 0)]):
            toc = store / ("cdrdao-%d.toc" % n)
            disc_image.write_toc(toc, tracks(mode, sector, audio, pregap), zeros)
            cls.rip(toc.name, toc)
        # Without the disc's kind, a line that cdrdao takes as optional.
        for n, (mode, sector, audio) in enumerate([(MODE1, 2048, 0), (MODE1, 2352, 0),
                                                   (MODE2, 2352, 300)]):
            toc = store / ("cdrdao-no-kind-%d.toc" % n)
            disc_image.write_toc(toc, tracks(mode, sector, audio), kind=False)
            cls.rip(toc.name, toc)
        for sector in (2048, 2352, 2448):
            kept = store / ("pregap-%d.bin" % sector)
            kept.write_bytes(disc_image.lay_out(tracks(MODE1, sector, pregap=150)))
            cls.rip(kept.name, kept)

    def test_movie_batch(self):
        self.check_batch(EPK, b"")

    def test_voice_batch(self):
        self.check_batch(PCM, PCM_HEAD)

    def test_a_table_without_the_disc_kind_is_one_for_cd_info_too(self):
        if shutil.which("cd-info") is None:
            self.skipTest("no cd-info (Debian: libcdio-utils)")
        tables = sorted(self.store.glob("cdrdao-no-kind-*.toc"))
        self.assertEqual(len(tables), 3)
        for toc in tables:
            with self.subTest(toc.name):
                self.assertTrue(toc.read_text().startswith("//"))
                self.assertNotRegex(toc.read_text(), r"\bCD_(DA|ROM|ROM_XA|I)\b")
                out = subprocess.run(["cd-info", "--no-header", "--no-device-info",
                                      "--no-analyze", "--toc-file", toc.name],
                                     cwd=self.store, capture_output=True, timeout=60)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertRegex(out.stdout, rb"\n +[12]: \S+ +\d+ (data|XA) ")


class WrittenByTools(RipCase):
    """Rips as chdman and cdrdao write them: chdman's sheet of a data track
    of 2048-byte sectors after sound in one file, and the Mode 2 sectors of
    2336 bytes (the subheader kept) of cdrdao's default MODE2_FORM_MIX and
    of a MODE2/2336 sheet; and ECM files of raw images and of a Nero image."""

    @classmethod
    def add_rips(cls, store):
        made = store / "for-chdman.cue"
        disc_image.write_disc_cue(made, [audio_track(300, 0),
                                         data_track(cls.iso_at(store, 300), MODE1, 2048, 300)])
        chd = store / "mixed.chd"
        for command in (["createcd", "-i", made, "-o", chd],
                        ["extractcd", "-i", chd, "-o", store / "chdman.cue"]):
            subprocess.run(["chdman"] + [str(w) for w in command], check=True,
                           capture_output=True, timeout=120)
        cls.rip("chdman.cue", store / "chdman.cue")
        # ECM files of whole raw sectors, EDC and ECC made by the writer.
        for mode in (MODE1, MODE2):
            raw = disc_image.whole_raw(cls.iso_at(store, 0), mode, 0, form2=2)
            disc_image.write_ecm(raw, store / ("mode%d.bin.ecm" % mode))
            cls.rip("mode%d.bin.ecm" % mode, store / ("mode%d.bin.ecm" % mode))
        # The ECM file of a Nero image whose data track follows sound: only
        # the Nero reader finds it.
        lba = 300 + 150
        nero = [audio_track(300, 0),
                data_track(cls.iso_at(store, lba), MODE1, 2352, lba=lba, pregap=150)]
        disc_image.write_ecm(disc_image.nrg_bytes(nero), store / "disc.nrg.ecm")
        cls.rip("disc.nrg.ecm", store / "disc.nrg.ecm")
        for name, tracks in (
                ("xa", [data_track(cls.iso_at(store, 0), MODE2, 2336)]),
                ("xa-after-sound", [audio_track(300, 0),
                                    data_track(cls.iso_at(store, 300), MODE2, 2336, 300)])):
            disc_image.write_toc(store / (name + ".toc"), tracks)
            cls.rip(name + ".toc", store / (name + ".toc"))
            disc_image.write_disc_cue(store / (name + ".cue"), tracks)
            cls.rip(name + ".cue", store / (name + ".cue"))

    def test_the_sheets_say_what_the_tools_write(self):
        self.assertIn(b"TRACK 02 MODE1/2048", (self.store / "chdman.cue").read_bytes())
        self.assertIn(b"MODE2_FORM_MIX", (self.store / "xa.toc").read_bytes())
        self.assertIn(b"MODE2/2336", (self.store / "xa.cue").read_bytes())

    def test_voice_batch(self):
        self.check_batch(PCM, PCM_HEAD)


class Sessions(RipCase):
    """Discs of two sessions and CD-Extra discs: the data track of the last
    session is read, its addresses counted from the start of the disc."""

    @classmethod
    def add_rips(cls, store):
        old, new, start, sheets = two_sessions(cls.folder, store, False, "two-sessions")
        for cue in sheets:
            cls.rip(cue.name, cue)
        two = [data_track(old, MODE1, 2352, 0), data_track(new, MODE1, 2352, start, session=2)]
        disc_image.write_mds(store / "two-sessions.mds", two)
        cls.rip("two-sessions.mds", store / "two-sessions.mds")
        # CD-Extra: two tracks of sound, then the data session.
        start = 750 + disc_image.SESSION_GAP
        extra = store / "extra.iso"
        disc_image.make_later_session(cls.folder, extra, start, tool="xorriso")
        data = extra.read_bytes()

        def cd_extra(mode=MODE2):
            return [audio_track(300, 0), audio_track(450, 300),
                    data_track(data, mode, 2352, start, session=2)]
        disc_image.write_disc_cue(store / "cd-extra.cue", cd_extra())
        cls.rip("cd-extra.cue", store / "cd-extra.cue")
        disc_image.write_ccd(store / "cd-extra.ccd", cd_extra())
        cls.rip("cd-extra.ccd", store / "cd-extra.ccd")
        disc_image.write_mds(store / "cd-extra.mds", cd_extra())
        cls.rip("cd-extra.mds", store / "cd-extra.mds")
        disc_image.write_nrg(store / "cd-extra.nrg", cd_extra(MODE1))
        cls.rip("cd-extra.nrg", store / "cd-extra.nrg")

    def test_movie_batch(self):
        self.check_batch(EPK, b"")

    def test_voice_batch(self):
        self.check_batch(PCM, PCM_HEAD)


class SessionsMerged(RipCase):
    """A later session made with -M keeps the files of the one before it
    where they lie, in the first session."""

    @classmethod
    def add_rips(cls, store):
        old, new, start, sheets = two_sessions(cls.folder, store, True, "merged")
        for cue in sheets:
            cls.rip(cue.name, cue)
        two = [data_track(old, MODE1, 2352, 0), data_track(new, MODE2, 2352, start, session=2)]
        disc_image.write_ccd(store / "merged.ccd", two)
        cls.rip("merged.ccd", store / "merged.ccd")
        disc_image.write_mds(store / "merged.mds", two)
        cls.rip("merged.mds", store / "merged.mds")
        disc_image.write_nrg(store / "merged.nrg", two)
        cls.rip("merged.nrg", store / "merged.nrg")

    def test_voice_batch(self):
        self.check_batch(PCM, PCM_HEAD)


class DriveSessions(images.ImageCase):
    """A drive holding a disc of two sessions, read through its device: the
    session that the drive names, whose root lists the files of the first
    one where they lie.  A device that names none (a loop device) reads as
    its image does: the sector headers decide, as for a bare image."""

    @classmethod
    def make(cls, store):
        cls.make_sample(store)
        old, new, cls.start, _ = two_sessions(cls.folder, store, True, "drive")
        cls.first = store / "first"
        # As a drive shows the disc: every block at 2048 bytes times its
        # address, the blocks between the sessions empty (and sparse here).
        cls.drive = store / "drive.iso"
        with open(cls.drive, "wb") as f:
            f.write(old)
            f.seek(cls.start * 2048)
            f.write(new)
        # As a raw dump keeps it: the two sessions' sectors one after the
        # other, each header giving its address.
        cls.raw = store / "two-sessions.img"
        cls.raw.write_bytes(disc_image.lay_out([
            data_track(old, MODE1, 2352, 0), data_track(new, MODE1, 2352, cls.start, session=2)]))

    def loop(self, image):
        device = images.attach_loop(image)
        if device is None:
            self.skipTest("no loop device here (losetup needs root and a kernel with loop)")
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], timeout=30)
        return device

    def by_drive(self, folder):
        """What reading `folder` through the drive letter gives."""
        self.map_drive("d", folder)
        ref = self.run_in("by-drive-" + folder.name, b"d\n" + PCM)
        self.unmap_drive("d")
        self.assertEqual(ref.status, 0, ref.told())
        return ref

    def run_on(self, where, disc, session=None):
        """The voice batch of `disc`, the drive saying that its last session
        starts at `session` ("LBA" or "LBA,single"), or saying nothing."""
        env = {}
        if session is not None:
            fake = os.environ.get("ORUM_FAKE_DRIVE")
            if not fake:
                self.skipTest("no fake drive (ORUM_FAKE_DRIVE names the one that ctest builds)")
            # The sanitizers' runtime then comes after the fake drive.
            asan = os.environ.get("ASAN_OPTIONS", "")
            env = {"LD_PRELOAD": fake, "ORUM_FAKE_SESSION": session,
                   "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}
        self.cwd = self.tmp / where
        self.cwd.mkdir()
        return self.run_tool(PCM, env=env, args=[os.fspath(disc)])

    def assertSameAs(self, run, ref):
        self.assertEqual(self.errors(run), b"", run.told())
        self.assertEqual(self.console(run)[len(title()):],
                         self.console(ref)[len(harness.banner()):], run.told())
        self.assertEqual(self.wavs(run), self.wavs(ref))

    @harness.native_only("Windows names its drives by letter")
    def test_a_device_that_names_no_session_reads_as_its_image(self):
        first = self.by_drive(self.first)
        for n, image in enumerate([self.drive, self.raw]):
            with self.subTest(image.name):
                self.assertSameAs(self.run_on("file%d" % n, image), first)
                self.assertSameAs(self.run_on("device%d" % n, self.loop(image)), first)

    @harness.native_only("Windows names its drives by letter")
    def test_a_drive_is_read_from_the_session_that_it_names(self):
        device = self.loop(self.drive)
        whole = self.by_drive(self.folder)
        first = self.by_drive(self.first)
        for n, (session, ref) in enumerate([
                (str(self.start), whole),
                (str(self.start) + ",single", first),  # no session then
                (str(self.start - 1), first),           # no volume starts there
                (str(self.start * 4), first)]):         # past the end of the disc
            with self.subTest(session):
                self.assertSameAs(self.run_on("run%d" % n, device, session), ref)


def discjuggler(body):
    """Bytes that end as a DiscJuggler image does: its header's place and
    version in the last 8 bytes."""
    return body + b"\x02" * 64 + struct.pack("<II", 0x80000006, 64 + 8)


class Refused(images.ImageCase):
    """The kinds of file that are known but not read: packed or compressed
    images and archives, each with one plain line of what to do, found by
    its content whatever its name."""

    @classmethod
    def make(cls, store):
        folder = store / "disc"
        sample_disc.small_disc(folder)
        iso = store / "disc.iso"
        disc_image.make_iso(folder, iso)
        cls.folder = folder
        data = iso.read_bytes()
        sheet = store / "for-chd.cue"
        disc_image.write_disc_cue(sheet, [data_track(data, MODE1, 2352)])
        cls.chd = store / "game.chd"
        subprocess.run(["chdman", "createcd", "-i", str(sheet), "-o", str(cls.chd)],
                       check=True, capture_output=True, timeout=120)
        with zipfile.ZipFile(store / "game.zip", "w") as z:
            z.write(iso, "game.iso")
        zipped_as_iso = store / "zipped.iso"
        shutil.copy(store / "game.zip", zipped_as_iso)
        (store / "game.bin.gz").write_bytes(gzip.compress(data[:100000]))
        (store / "game.iso.xz").write_bytes(lzma.compress(data[:100000]))
        mds2 = disc_image.mds_bytes([data_track(data, MODE1, 2352)], version=(2, 0))
        (store / "locked.mds").write_bytes(mds2)
        packed = {
            "game.ecm": b"ECM\x00" + b"\x02" + data[:5000],
            "game.isz": b"IsZ!" + bytes(60) + data[:5000],
            "game.7z": b"7z\xbc\xaf\x27\x1c\x00\x04" + bytes(5000),
            "game.rar": b"Rar!\x1a\x07\x01\x00" + bytes(5000),
            "game.zst": b"\x28\xb5\x2f\xfd" + bytes(5000),
            "game.cdi": discjuggler(data[:20 * 2352]),
        }
        for name, content in packed.items():
            (store / name).write_bytes(content)
        archive = b"an archive; unpack it first"
        cls.cases = [
            ("game.chd", b"a CHD image; convert it with: chdman extractcd"),
            ("game.ecm", b"a damaged ECM image"),
            ("game.isz", b"ISZ"),
            ("game.cdi", b"DiscJuggler"),
            ("locked.mds", b"encrypted"),
            ("game.zip", archive),
            ("zipped.iso", archive),
            ("game.7z", archive),
            ("game.rar", archive),
            ("game.bin.gz", archive),
            ("game.iso.xz", archive),
            ("game.zst", archive),
        ]

    def test_each_says_what_it_is_and_makes_nothing(self):
        for n, (name, reason) in enumerate(self.cases):
            with self.subTest(name):
                disc = self.store / name
                run = self.run_in("run%d" % n, PCM, "-o", "out", disc)
                self.assertConsole(run, title() + BAD_DRIVE)
                self.assertEqual(run.status, 255)
                self.assertOneComplaint(run, disc)
                self.assertIn(reason, self.errors(run))
                self.assertEqual(run.files(), [])

    def test_the_chd_command_given_converts_it(self):
        """The command line in the CHD's reason, run as it stands beside
        the CHD, gives a sheet that reads as the folder."""
        if harness.WINE:
            self.skipTest("chdman is the Linux tool; the same words serve on Windows")
        here = self.tmp / "chd"
        here.mkdir()
        shutil.copy(self.chd, here / "game.chd")
        self.cwd = here
        run = self.run_tool(PCM, args=["game.chd"])
        line = self.errors(run).decode()
        command = line.split("convert it with: ", 1)[1].strip()
        words = shlex.split(command)
        self.assertEqual(words[:2], ["chdman", "extractcd"])
        subprocess.run(words, cwd=here, check=True, capture_output=True, timeout=120)
        sheets = [p for p in here.iterdir() if p.suffix == ".cue"]
        self.assertEqual(len(sheets), 1, sheets)
        self.map_drive("d", self.folder)
        ref = self.run_in("by-drive", b"d\n" + PCM)
        got = self.run_in("from-sheet", PCM, sheets[0])
        self.assertEqual(got.status, 0)
        self.assertEqual(self.console(got)[len(title()):],
                         self.console(ref)[len(harness.banner()):])
        self.assertEqual(self.wavs(got), self.wavs(ref))


class SheetNames(images.ImageCase):
    """Sheets name their image as Windows wrote them: in Shift_JIS on a
    Japanese system, or by a path from the sheet's folder."""

    @classmethod
    def make(cls, store):
        cls.make_sample(store)

    def check_reads(self, sheet):
        ref = self.run_in("iso", PCM, self.iso)
        run = self.run_in("sheet", PCM, sheet)
        self.assertEqual(self.errors(run), b"")
        self.assertEqual(run.stdout, ref.stdout)
        self.assertEqual(run.status, 0)
        self.assertEqual(self.wavs(run), self.wavs(ref))

    def test_a_shift_jis_name_beside_a_utf8_image(self):
        ja = "\u30b2\u30fc\u30e0 1.bin"  # ゲーム 1.bin
        rips = self.tmp / "rips"
        rips.mkdir()
        disc_image.wrap_raw(self.iso, rips / ja)
        disc_image.write_cue(rips / "game.cue", ja, encoding="cp932")
        self.assertIn(ja.encode("cp932"), (rips / "game.cue").read_bytes())
        self.check_reads(rips / "game.cue")

    def test_a_relative_path_with_folders_is_followed(self):
        for n, file in enumerate(["../bins/game.bin", "..\\bins\\game.bin"]):
            with self.subTest(file):
                top = self.tmp / ("top%d" % n)
                (top / "sheets").mkdir(parents=True)
                (top / "bins").mkdir()
                disc_image.wrap_raw(self.iso, top / "bins" / "game.bin")
                disc_image.write_cue(top / "sheets" / "game.cue", file)
                ref = self.run_in("iso%d" % n, PCM, self.iso)
                run = self.run_in("sheet%d" % n, PCM, top / "sheets" / "game.cue")
                self.assertEqual(self.errors(run), b"")
                self.assertEqual(run.stdout, ref.stdout)
                self.assertEqual(self.wavs(run), self.wavs(ref))


if __name__ == "__main__":
    harness.main()
