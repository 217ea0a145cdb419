#!/usr/bin/env python3
"""Writes the seed corpus of the disc-reader fuzzer (fuzz/disc_fuzz.cpp):
small ISO 9660 volumes built here block by block, as 2048-byte blocks or
wrapped into raw sectors by tools/disc_image.py, laid out as whole discs of
one, two or three sessions, and named as the image itself or through each
kind of descriptor, with the files beside it that the descriptor names.

    fuzz/make_disc_seeds.py [DIR]     (default: fuzz/corpus/disc beside this file)

A seed is the fuzzer's input as its opening comment describes it: a header
(what is named and by which name, which file each name asked for opens,
the sector size of the empty runs, the drive's last session), the
descriptor, two pieces, and the image as segments, in which every run of
sectors that carry nothing (zeros, or a raw sector's sync and header alone)
is one short segment, so that a whole disc stays a few KB.
"""

import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools"))
import disc_image  # noqa: E402
from disc_image import AUDIO, MODE1, MODE2, SESSION_GAP, Track  # noqa: E402

BLOCK = 2048
LIMIT = 64 * 1024  # the fuzzer's -max_len
RUN_SECTORS_MAX = 2048
SEGMENTS_MAX = 16
SECTOR = {2048: 0, 2352: 1, 2448: 2, 2336: 3}
KIND = {"image": 0, "ccd": 1, "cue": 2, "sub": 3, "mds": 4, "toc": 5}
# The fuzzer's k_bases and k_image_extensions, by index.
BASES = {"game": 0, "Disc 1": 1, "rips/My Game": 2, "C:\\rips\\GAME": 3, "ゲーム": 4,
         "ゲーム (Shift_JIS)": 5, "v1.0.final": 6, "": 7}
IMAGE_EXT = {".iso": 0, ".bin": 1, ".img": 2, ".mdf": 3, ".ecm": 4, ".nrg": 5, ".sub": 6, "": 7}
# What a name asked for opens.
IMAGE, PIECE1, PIECE2, MISSING = 0, 1, 2, 3


# ---- Volumes --------------------------------------------------------------------

def both32(v):
    return struct.pack("<I", v) + struct.pack(">I", v)


def record(name, extent, length, flags=0, unit=0, gap=0):
    body = (b"\0" + both32(extent) + both32(length) + b"\0" * 7 +
            bytes([flags, unit, gap]) + b"\1\0\0\1" + bytes([len(name)]) + name)
    body += b"\0" * ((len(body) + 1) % 2)
    return bytes([len(body) + 1]) + body


def dots(extent):
    return record(b"\0", extent, BLOCK, 2) + record(b"\1", extent, BLOCK, 2)


def descriptor(kind, root_extent, root_length=BLOCK, escape=b""):
    d = bytearray(BLOCK)
    d[0] = kind
    d[1:7] = b"CD001\1"
    d[88:88 + len(escape)] = escape
    d[128:132] = struct.pack("<H", BLOCK) + struct.pack(">H", BLOCK)
    d[156:156 + 34] = record(b"\0", root_extent, root_length, 2)
    return bytes(d)


def block(data):
    return data.ljust(BLOCK, b"\0")


def joliet(name):
    return name.encode("utf-16-be")


def volume(iso_records, joliet_records=None, data=b"", root_length=BLOCK, base=0):
    """A track from its block 0: the empty system area, the descriptors at
    16, the ISO root at 19, the Joliet root at 20, then `data` from block
    21; its addresses count from the disc's address `base` of block 0 (the
    records give theirs as they are)."""
    blocks = [bytes(16 * BLOCK), descriptor(1, base + 19, root_length)]
    blocks.append(descriptor(2, base + 20, BLOCK, b"%/E") if joliet_records else block(b""))
    blocks.append(descriptor(255, 0, 0))
    blocks.append(block(dots(base + 19) + b"".join(iso_records)))
    blocks.append(block(dots(base + 20) + b"".join(joliet_records or [])))
    out = b"".join(blocks) + data
    return out.ljust(-(-len(out) // BLOCK) * BLOCK, b"\0")


def voices(base=0):
    """A.PCM, a movie, an empty file, a name beyond the 16-bit characters
    and a folder, with Joliet names."""
    files = [(b"A.PCM;1", "a.pcm;1", 21, 300), (b"MOVIE.EPK;1", "音声.EPK;1", 22, 2100),
             (b"README.;1", "readme.;1", 21, 0), (b"CLEF.PCM;1", "\U0001d11e.pcm;1", 21, 10),
             (b"SUB", "Sub", 19, BLOCK)]
    iso = [record(n, base + e, s, 2 if n == b"SUB" else 0) for n, _, e, s in files]
    jol = [record(joliet(n), base + e, s, 2 if n == "Sub" else 0) for _, n, e, s in files]
    data = bytes(range(256)) * 8 + bytes(range(255, -1, -1)) * 9
    return volume(iso, jol, data, base=base)


def one_voice(name=b"A.PCM;1", fill=0x55, base=0, more=()):
    """A volume of one voice of 100 bytes, and `more` records."""
    return volume([record(name, base + 21, 100)] + list(more), None, bytes([fill]) * 100,
                  base=base)


def blocks_of(vol):
    return len(vol) // BLOCK


# ---- Whole discs ------------------------------------------------------------------

def data_track(vol, mode, sector, lba, session=1, pregap=0):
    return disc_image.data_track(vol, mode, sector, lba, session, pregap)


def silence(sectors, lba, session=1):
    """A track of sound, all zeros: one empty run of the image."""
    return Track(AUDIO, lba, bytes(sectors * 2352), 2352, session)


def sessions_of(vol_at, modes, sector=2352, sound=()):
    """A disc of one data track per session (their modes in `modes`, a
    session of `sound` sectors of silence where `sound` names its place), the
    sessions one after another; `vol_at(lba)` gives the volume of a track
    at the disc's address lba.  Returns the tracks."""
    tracks, lba = [], 0
    for n, mode in enumerate(modes, 1):
        if n > 1:
            lba += SESSION_GAP
        if mode == AUDIO:
            tracks.append(silence(300, lba, n))
            lba += 300
            continue
        vol = vol_at(lba)
        tracks.append(data_track(vol, mode, sector, lba, n))
        lba += blocks_of(vol)
    return tracks


def merged(first_lba, older):
    """A later session at `first_lba` whose root also lists OLD.PCM of the
    first session, where it lies, and a name for a block between the
    sessions."""
    return one_voice(b"NEW.PCM;1", 0x42, first_lba,
                     [record(b"OLD.PCM;1", older, 100), record(b"GAP.PCM;1", first_lba - 5, 100)])


def merged_disc(modes, sector=2352):
    """The disc of `modes` whose first session holds OLD.PCM at block 21."""
    return sessions_of(lambda lba: one_voice(b"OLD.PCM;1", 0x11) if lba == 0 else merged(lba, 21),
                       modes, sector)


# ---- The fuzzer's input ---------------------------------------------------------------

def u16(n):
    assert 0 <= n <= 0xFFFF, n
    return struct.pack("<H", n)


def empty_sector(data, sector):
    """(mode, address) of a sector that carries nothing: zeros (mode 0), a
    raw sector of Mode 1 or Mode 2 Form 1 holding its sync and header alone,
    or of 2336 bytes its subheader alone (no address: None); None for any
    other."""
    if not any(data):
        return 0, None
    if sector == 2336:  # a Mode 2 sector without its sync and header
        return (MODE2, None) if data == disc_image.raw_sector(0, bytes(BLOCK), MODE2, 2336) else None
    if sector == BLOCK or data[:12] != disc_image.SYNC:
        return None
    mode = data[15]
    digits = [(b >> 4) * 10 + (b & 15) for b in data[12:15]]
    address = (digits[0] * 60 + digits[1]) * 75 + digits[2] - 150
    if mode not in (MODE1, MODE2) or not 0 <= address <= 0xFFFF:
        return None
    if data != disc_image.raw_sector(address, bytes(BLOCK), mode, sector):
        return None
    return mode, address


def segments(image, sector):
    """The image as the fuzzer's segments: each run of four or more empty
    sectors of one kind (a raw one's addresses one after the other) as a
    run, the bytes between as they are."""
    groups = []  # [first byte, sectors, (mode, address of the first)]
    for at in range(0, len(image) - sector + 1, sector):
        kind = empty_sector(image[at:at + sector], sector)
        if kind is None:
            continue
        last = groups[-1] if groups else None
        if (last and last[0] + last[1] * sector == at and last[2][0] == kind[0] and
                (kind[1] is None or kind[1] == last[2][1] + last[1])):
            last[1] += 1
        else:
            groups.append([at, 1, kind])
    parts, at = [], 0
    for start, count, (mode, address) in groups:
        if count >= 4:
            parts += [image[at:start], (mode, address, count)]
            at = start + count * sector
    parts.append(image[at:])
    assert sum(p[2] for p in parts if isinstance(p, tuple)) <= RUN_SECTORS_MAX
    out = []
    for p in parts:
        if isinstance(p, tuple):
            mode, address, count = p
            out.append(bytes([1 + 2 * mode]) + u16(count) + u16(address or 0))
            continue
        for i in range(0, len(p), 0xFFFF):
            out.append(b"\0" + u16(len(p[i:i + 0xFFFF])) + p[i:i + 0xFFFF])
    assert len(out) <= SEGMENTS_MAX, len(out)
    return b"".join(out)


def seed(kind, image=b"", sector=2048, text=b"", pieces=(b"", b""), base="game", ext=".iso",
         upper=False, beside=(), last_session=0):
    """An input: `kind` named by `base` with the image's extension `ext`,
    or the descriptor's own in upper case or not; each name asked for in
    turn opening what `beside` gives (the image where it gives nothing)."""
    name = BASES[base] + 8 * (IMAGE_EXT[ext] if kind == "image" else int(upper))
    which = 0
    for n, w in enumerate(beside):
        which |= w << (2 * n)
    out = bytes([KIND[kind], name, which, SECTOR[sector]]) + u16(last_session)
    if kind != "image":
        out += u16(len(text)) + text
    for p in pieces:
        out += u16(len(p)) + p
    return out + segments(image, sector)


# ---- Descriptors ------------------------------------------------------------------------

def ccd_text(tracks, bom=False):
    text = disc_image.ccd_text(tracks).encode()
    return (b"\xef\xbb\xbf" if bom else b"") + text


def seeds():
    v = voices()
    raw_v = data_track(v, MODE1, 2352, 0).data
    yield "iso-joliet", seed("image", v)
    yield "iso-plain", seed("image", one_voice(), base="Disc 1", ext="")
    yield "raw-mode1", seed("image", raw_v, 2352, ext=".bin")
    yield "raw-mode2-2448", seed("image", data_track(v, MODE2, 2448, 0).data, 2448, ext=".img")
    yield "multi-extent", seed("image", volume([
        record(b"BIG.PCM;1", 21, BLOCK, 0x80), record(b"BIG.PCM;1", 22, 10),
        record(b"UNIT.PCM;1", 21, 5, 0, 1, 1)], None, b"\x11" * (BLOCK + 10)))
    yield "root-two-blocks", seed("image", volume([record(b"X.PCM;1", 21, 10)], None,
                                                  b"\0" * 12, 2 * BLOCK))
    yield "past-end", seed("image", volume([record(b"CUT.PCM;1", 21, 50000)], None, b"\x77" * 900))
    # Dumps that keep the first track's pregap: 150 empty sectors before it.
    for sector, mode in ((2048, MODE1), (2352, MODE1), (2448, MODE2)):
        yield "pregap-%d" % sector, seed("image", disc_image.lay_out(
            [data_track(v, mode, sector, 0, pregap=150)]), sector, ext=".bin")
    # ECM files of whole raw sectors, EDC and ECC made by the writer.
    for mode in (MODE1, MODE2):
        raw = disc_image.whole_raw(one_voice(), mode, 0, form2=1 if mode == MODE2 else 0)
        yield "ecm-mode%d" % mode, seed("image", disc_image.ecm_bytes(raw), ext=".ecm")
    # A drive's disc, every block at 2048 bytes times its address, read from
    # the session that the drive names.
    two = blocks_of(one_voice()) + 100
    three = two + blocks_of(merged(two, 21)) + 100
    drive = bytearray(one_voice(b"OLD.PCM;1", 0x11))
    for at, vol in ((two, merged(two, 21)), (three, merged(three, two + 21))):
        drive += bytes(at * BLOCK - len(drive)) + vol
    yield "drive-two-sessions", seed("image", bytes(drive[:three * BLOCK]), last_session=two,
                                     base="", ext="")
    yield "drive-three-sessions", seed("image", bytes(drive), last_session=three, base="", ext="")

    # ---- Sheets
    yield "cue-mode1", seed("cue", raw_v, 2352, b'REM made for the fuzzer\r\n'
                            b'FILE "ORUM disc.bin" BINARY\r\n'
                            b"  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n", base="Disc 1")
    yield "cue-audio-first", seed("cue", text=(
        b"\xef\xbb\xbffile a.bin binary\n track 01 audio\n  index 01 00:00:00\n"
        b" track 02 mode2/2352\n  pregap 00:02:00\n  index 00 01:00:00\n  index 01 01:02:03\n"))
    yield "cue-beside", seed("cue", raw_v, 2352, b'FILE "g.bin" BINARY\r\n'
                             b'  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n',
                             base="rips/My Game", upper=True)
    yield "cue-two-sessions", seed("cue", v, text=(
        b'FILE "a.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n'
        b'    INDEX 01 00:02:00\nREM SESSION 02\nFILE "d.bin" BINARY\n'
        b'  TRACK 02 MODE1/2048\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n'),
        pieces=(bytes(2352 * 3), b""), beside=(PIECE1, IMAGE))
    # A later session one sector into the file, its root naming blocks of
    # the first session's track and of no track.
    later = 1 + 11400
    yield "cue-merged", seed("cue", block(b"") + volume(
        [record(b"NEW.PCM;1", later + 21, 100), record(b"OLD.PCM;1", 0, 100),
         record(b"GAP.PCM;1", 5, 100)], None, b"\x42" * 100, base=later),
        text=b'FILE "g.bin" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n'
             b'REM SESSION 02\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:01\n')
    for sector in (2048, 2352):
        tracks = merged_disc([MODE1, AUDIO, MODE1], sector)
        yield "cue-three-sessions-%d" % sector, seed(
            "cue", disc_image.lay_out(tracks), sector,
            disc_image.disc_cue_text("game.bin", tracks).encode())
    # The sound in a file of its own before the data track's: missing, and
    # holding other bytes than the image.
    sheet = (b'FILE "a.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
             b'FILE "d.bin" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n')
    after_sound = data_track(voices(300), MODE1, 2352, 300).data
    yield "cue-sound-missing", seed("cue", after_sound, 2352, sheet, beside=(MISSING, IMAGE))
    yield "cue-sound-beside", seed("cue", after_sound, 2352, sheet,
                                   pieces=(bytes(300 * 2352 // 64), b""), beside=(PIECE1, IMAGE))
    yield "cue-image-missing", seed("cue", text=sheet, beside=(IMAGE, MISSING), base="ゲーム")

    # ---- CloneCD
    yield "ccd-mode1", seed("ccd", raw_v, 2352, ccd_text([data_track(v, MODE1, 2352, 0)]))
    yield "ccd-bom", seed("ccd", raw_v, 2352, ccd_text([data_track(v, MODE1, 2352, 0)], True),
                          base="C:\\rips\\GAME", upper=True)
    for name, modes in (("two-sessions", [AUDIO, MODE2]), ("merged", [MODE1, MODE2]),
                        ("three-sessions", [MODE1, AUDIO, MODE2])):
        tracks = merged_disc(modes)
        yield "ccd-" + name, seed("ccd", disc_image.lay_out(tracks), 2352, ccd_text(tracks))
    yield "ccd-image-missing", seed("ccd", text=ccd_text([data_track(v, MODE1, 2352, 0)]),
                                    beside=(MISSING,))
    # The subchannel file named alone: through its control file, or with
    # none beside it.
    tracks = merged_disc([MODE1, MODE2])
    yield "sub-alone", seed("sub", raw_v, 2352, b"\xff" * 96, beside=(MISSING, IMAGE))
    yield "sub-through-ccd", seed("sub", disc_image.lay_out(tracks), 2352, bytes(96 * 4),
                                  pieces=(ccd_text(tracks), b""), beside=(PIECE1, IMAGE),
                                  base="Disc 1", upper=True)

    # ---- Media Descriptor
    for sector in (2048, 2352):
        tracks = [data_track(v, MODE1, sector, 0)]
        yield "mds-%d" % sector, seed("mds", disc_image.lay_out(tracks), sector,
                                      disc_image.mds_bytes(tracks))
    for name, modes in (("merged", [MODE1, MODE2]), ("three-sessions", [MODE1, AUDIO, MODE1])):
        tracks = merged_disc(modes)
        yield "mds-" + name, seed("mds", disc_image.lay_out(tracks), 2352,
                                  disc_image.mds_bytes(tracks))
    tracks = [data_track(v, MODE1, 2352, 0)]
    yield "mds-named-image", seed("mds", disc_image.lay_out(tracks), 2352,
                                  disc_image.mds_bytes(tracks, "Other Name.MDF"), base="v1.0.final")

    # ---- Nero
    for sector in (2048, 2352):
        for v2, dao in ((True, True), (False, False)):
            yield "nrg-%d-%s-%s" % (sector, "v2" if v2 else "v1", "dao" if dao else "tao"), seed(
                "image", disc_image.nrg_bytes([data_track(v, MODE1, sector, 0)], v2, dao),
                sector, ext=".nrg")
    for name, modes in (("merged", [MODE1, MODE2]), ("three-sessions", [MODE1, AUDIO, MODE1])):
        yield "nrg-" + name, seed("image", disc_image.nrg_bytes(merged_disc(modes)), 2352,
                                  ext=".nrg")
    # A chunk with no data (a finding of the fuzzer: a read of nothing into
    # nowhere).
    nrg = disc_image.nrg_bytes([data_track(v, MODE1, 2048, 0)], True, True)
    at = len(v)
    chain = nrg[at:-12]
    cuex_len = struct.unpack(">I", chain[4:8])[0]
    yield "nrg-empty-chunk", seed("image", nrg[:at] + b"CUEX" + struct.pack(">I", 0) +
                                  chain[8 + cuex_len:] + b"NER5" + struct.pack(">Q", at))

    # ---- cdrdao
    yield "toc-raw", seed("toc", raw_v, 2352, b'CD_ROM\n// Track 1\nTRACK MODE1_RAW\n'
                          b'DATAFILE "game.bin" 00:10:00\n')
    yield "toc-sound-first", seed("toc", text=b'CATALOG "0000000000000"\nCD_ROM_XA\n'
                                  b'TRACK AUDIO\nFILE "game.bin" 0 00:00:10\n'
                                  b'TRACK MODE2_FORM1\nPREGAP 00:02:00\n'
                                  b'DATAFILE "game.bin" #23520\nSTART 00:00:00\n')
    # (146 sectors of sound are 147 of 2336 bytes: the empty ones stay runs.)
    tracks = [silence(146, 0), data_track(v, MODE2, 2336, 146)]
    yield "toc-form-mix", seed("toc", disc_image.lay_out(tracks), 2336,
                               disc_image.toc_text("game.bin", tracks).encode(), base="Disc 1")
    yield "toc-samples", seed("toc", text=b'CD_ROM\nTRACK AUDIO\nFILE "a.bin" 0 176400\n'
                              b'TRACK MODE1\nDATAFILE "d.iso"\n',
                              pieces=(bytes(1024), b""), beside=(PIECE1, IMAGE))

    # ---- Refused kinds
    yield "refused-chd", seed("cue", text=b"MComprHD" + b"\0" * 120)
    yield "refused-zip", seed("ccd", text=b"PK\x03\x04" + b"\0" * 26)
    yield "refused-cdi", seed("image", v + struct.pack("<II", 0x80000006, 2000), ext=".bin")


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE / "corpus" / "disc"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    for name, data in seeds():
        assert len(data) <= LIMIT, (name, len(data))
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
