#!/usr/bin/env python3
"""Rips of a disc folder, as players keep them: an ISO 9660 image made by a
real tool (genisoimage or xorriso), and raw images of 2352- or 2448-byte
sectors made from it, with a CUE sheet.

    disc_image.py iso FOLDER OUT.iso [--no-joliet] [--tool xorriso]
    disc_image.py raw IN.iso OUT.bin [--mode 1|2] [--sector 2352|2448]
                      [--cue OUT.cue] [--pregap SECONDS]

A raw sector wraps each 2048-byte block of the ISO: the sync pattern
00 FF x10 00, the header (the sector's address as BCD minutes, seconds and
frames, counted from 00:02:00, and the mode byte), for Mode 2 Form 1 the
8-byte subheader, the 2048 user bytes, and the error-correction bytes, left
as zeros as in many rips.  A 2448-byte sector adds 96 bytes of subchannel
data.  Used by the tests, make-sample-disc and the benchmark.
"""

import argparse
import os
import pathlib
import shutil
import struct
import subprocess
import sys

BLOCK = 2048
SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
FORM1_SUBHEADER = bytes([0, 0, 0x08, 0]) * 2  # data, Form 1


def make_iso(folder, out, joliet=True, tool="genisoimage", volid="ORUM", more=()):
    """An ISO 9660 image of `folder`, by genisoimage or xorriso, with the
    options `more`."""
    if tool == "xorriso":
        cmd = ["xorriso", "-as", "mkisofs"]
    else:
        cmd = [tool]
    cmd += ["-quiet", "-V", volid, "-o", os.fspath(out)] + list(more)
    if joliet:
        cmd += ["-J"]
    cmd += [os.fspath(folder)]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def sector_header(lba, mode):
    frames = lba + 150  # the first sector of the disc lies at 00:02:00
    m, rest = divmod(frames, 75 * 60)
    s, f = divmod(rest, 75)
    return SYNC + bytes([bcd(m), bcd(s), bcd(f), mode])


def raw_sector(lba, block, mode=1, sector=2352):
    """One raw sector holding the 2048 bytes `block`; of 2336 bytes, a
    Mode 2 Form 1 sector without its sync and header."""
    if sector == 2336:
        return FORM1_SUBHEADER + block + b"\x00" * (4 + 276)
    if mode == 1:
        body = block + b"\x00" * (4 + 8 + 276)  # EDC, zeros, ECC
    else:
        body = FORM1_SUBHEADER + block + b"\x00" * (4 + 276)  # EDC, ECC
    raw = sector_header(lba, mode) + body
    assert len(raw) == 2352
    return raw + b"\x00" * (sector - 2352)


def wrap_raw(iso, out, mode=1, sector=2352, pregap_sectors=0, first_lba=0):
    """The raw image of `iso`; `pregap_sectors` of silence before the data
    track, as in a dump of a whole disc whose sheet starts the track
    later.  `first_lba` is the address that the first sector's header
    gives: that of the track on the disc."""
    with open(iso, "rb") as src, open(out, "wb") as dst:
        dst.write(b"\x00" * (sector * pregap_sectors))
        lba = first_lba
        while True:
            block = src.read(BLOCK)
            if not block:
                break
            block = block.ljust(BLOCK, b"\x00")
            dst.write(raw_sector(lba, block, mode, sector))
            lba += 1


def cue_text(bin_name, mode=1, sector=2352, pregap_sectors=0):
    """A CUE sheet for the raw image `bin_name` (CRLF, as on Windows)."""
    kind = "MODE1/%d" % sector if mode == 1 else "MODE2/%d" % sector
    m, rest = divmod(pregap_sectors, 75 * 60)
    s, f = divmod(rest, 75)
    lines = ['FILE "%s" BINARY' % bin_name,
             "  TRACK 01 %s" % kind]
    if pregap_sectors:
        lines.append("    INDEX 00 00:00:00")
    lines.append("    INDEX 01 %02d:%02d:%02d" % (m, s, f))
    return "\r\n".join(lines) + "\r\n"


def write_cue(cue, bin_name, mode=1, sector=2352, pregap_sectors=0, encoding="utf-8"):
    """The sheet, its text in `encoding` ("cp932" as Japanese Windows
    writes it)."""
    with open(cue, "wb") as f:
        f.write(cue_text(bin_name, mode, sector, pregap_sectors).encode(encoding))


# ---- whole discs: tracks, sessions and the rips that describe them --------

PREGAP = 150          # the two seconds before the first track of a session
SESSION_GAP = 11400   # lead-out 6750 + lead-in 4500 + pregap 150 sectors
AUDIO, MODE1, MODE2 = 0, 1, 2


def msf(lba):
    """(minutes, seconds, frames) of the absolute address `lba`, counted
    from 00:02:00 as a drive's table of contents gives it."""
    m, rest = divmod(lba + PREGAP, 75 * 60)
    s, f = divmod(rest, 75)
    return m, s, f


class Track:
    """One track as the image file holds it: `data` (whole sectors of
    `sector` bytes) from its index 0 on, `pregap` of those sectors before
    index 1, which lies at the disc's address `lba`.  A track whose bytes
    are written some other way (a large one, in pieces) gives its `length`
    in place of its data."""

    def __init__(self, mode, lba, data, sector, session=1, pregap=0, length=None):
        self.length = len(data) if data is not None else length
        assert self.length % sector == 0
        self.mode, self.lba, self.data, self.sector = mode, lba, data, sector
        self.session, self.pregap = session, pregap
        self.offset = 0  # in the image file, set by place()

    @property
    def sectors(self):
        """Sectors from index 1 on."""
        return self.length // self.sector - self.pregap

    @property
    def start(self):
        """The byte of index 1 in the image file."""
        return self.offset + self.pregap * self.sector

    @property
    def end_lba(self):
        return self.lba + self.sectors


def audio_track(sectors, lba, session=1, pregap=0, sector=2352):
    """A track of sound (a plain repeating wave), that no probe may take
    for data."""
    frame = bytes((i * 37) & 0xFF for i in range(2352)) + bytes(sector - 2352)
    return Track(AUDIO, lba, frame * (pregap + sectors), sector, session, pregap)


def data_track(iso, mode=MODE1, sector=2352, lba=0, session=1, pregap=0):
    """The ISO image `iso` (bytes) as a data track at `lba`: its 2048-byte
    blocks as they are, or wrapped in raw sectors of 2352 or 2448 bytes
    whose headers give their addresses; `pregap` empty sectors before."""
    iso = iso.ljust(-(-len(iso) // BLOCK) * BLOCK, b"\x00")
    if sector == BLOCK:
        body = iso
    else:
        body = b"".join(raw_sector(lba + i, iso[i * BLOCK:(i + 1) * BLOCK], mode, sector)
                        for i in range(len(iso) // BLOCK))
    return Track(mode, lba, bytes(sector * pregap) + body, sector, session, pregap)


def place(tracks):
    """Places the tracks one after the other in one image file; returns
    its size."""
    at = 0
    for t in tracks:
        t.offset = at
        at += t.length
    return at


def lay_out(tracks):
    """The image file of the tracks, placed one after the other."""
    place(tracks)
    return b"".join(t.data for t in tracks)


def sessions(tracks):
    """{session number: [tracks]} in order."""
    out = {}
    for t in tracks:
        out.setdefault(t.session, []).append(t)
    return out


def lead_out(tracks):
    """The address where the session of `tracks` ends."""
    return tracks[-1].end_lba


# ---- CUE sheets of whole discs ---------------------------------------------------


def cue_mode(t):
    if t.mode == AUDIO:
        return "AUDIO"
    return "MODE%d/%d" % (t.mode, t.sector)


def frames(n):
    m, rest = divmod(n, 75 * 60)
    s, f = divmod(rest, 75)
    return "%02d:%02d:%02d" % (m, s, f)


def disc_cue_text(bin_name, tracks):
    """A sheet of `tracks` laid out in the one file `bin_name`, a REM
    SESSION line before the tracks of each session when there are several
    (as EAC and cdrdao write them)."""
    several = len(sessions(tracks)) > 1
    lines = ["REM SESSION 01"] if several else []
    lines.append('FILE "%s" BINARY' % bin_name)
    session = tracks[0].session
    first = 0  # the frame of the track's first sector: each track before it
    for n, t in enumerate(tracks, 1):  # counts its own sectors, of whatever size
        if t.session != session:
            lines.append("REM SESSION %02d" % t.session)
            session = t.session
        lines.append("  TRACK %02d %s" % (n, cue_mode(t)))
        if t.pregap:
            lines.append("    INDEX 00 %s" % frames(first))
        lines.append("    INDEX 01 %s" % frames(first + t.pregap))
        first += t.length // t.sector
    return "\r\n".join(lines) + "\r\n"


def write_disc_cue(cue, tracks):
    """`cue` and its image beside it, of the same base name and `.bin`."""
    cue = pathlib.Path(cue)
    image = cue.with_suffix(".bin")
    image.write_bytes(lay_out(tracks))
    cue.write_bytes(disc_cue_text(image.name, tracks).encode())
    return image


# ---- CloneCD: NAME.ccd (INI text), NAME.img (raw sectors), NAME.sub ------------


def ccd_entry(n, session, point, control, pmsf, plba):
    pm, ps, pf = pmsf
    return ["[Entry %d]" % n, "Session=%d" % session, "Point=0x%02x" % point,
            "ADR=0x01", "Control=0x%02x" % control, "TrackNo=0",
            "AMin=0", "ASec=0", "AFrame=0", "ALBA=-150", "Zero=0",
            "PMin=%d" % pm, "PSec=%d" % ps, "PFrame=%d" % pf, "PLBA=%d" % plba]


def ccd_text(tracks):
    """The control file: the disc's full table of contents (points A0, A1,
    A2 and one entry per track for each session) and a [TRACK n] section
    per track with its mode and the sector of its index 1 in the image.
    CloneCD's image holds sectors of 2352 bytes, the sessions one after
    the other."""
    by_session = sessions(tracks)
    entries = []
    for number, group in by_session.items():
        xa = any(t.mode == MODE2 for t in group)
        first = tracks.index(group[0]) + 1
        last = tracks.index(group[-1]) + 1
        data = 0x04 if group[-1].mode != AUDIO else 0x00
        a0 = (first, 0x20 if xa else 0, 0)
        entries.append((number, 0xA0, data, a0, a0[0] * 4500 + a0[1] * 75 - 150))
        entries.append((number, 0xA1, data, (last, 0, 0), last * 4500 - 150))
        entries.append((number, 0xA2, data, msf(lead_out(group)), lead_out(group)))
        for t in group:
            control = 0x00 if t.mode == AUDIO else 0x04
            entries.append((number, tracks.index(t) + 1, control, msf(t.lba), t.lba))
    lines = ["[CloneCD]", "Version=3", "[Disc]", "TocEntries=%d" % len(entries),
             "Sessions=%d" % len(by_session), "DataTracksScrambled=0", "CDTextLength=0"]
    for number, group in by_session.items():
        lines += ["[Session %d]" % number, "PreGapMode=%d" % group[0].mode, "PreGapSubC=0"]
    for n, e in enumerate(entries):
        lines += ccd_entry(n, *e)
    for n, t in enumerate(tracks, 1):
        lines += ["[TRACK %d]" % n, "MODE=%d" % t.mode]
        if t.pregap:
            lines.append("INDEX 0=%d" % (t.offset // 2352))
        lines.append("INDEX 1=%d" % (t.start // 2352))
    return "\r\n".join(lines) + "\r\n"


def write_ccd(ccd, tracks, sub=True):
    """NAME.ccd with NAME.img (and NAME.sub, 96 bytes of subchannel per
    sector, left empty) beside it; returns the .img path."""
    assert all(t.sector == 2352 for t in tracks)
    ccd = pathlib.Path(ccd)
    img = ccd.with_suffix(".img")
    data = lay_out(tracks)
    img.write_bytes(data)
    if sub:
        ccd.with_suffix(".sub").write_bytes(bytes(len(data) // 2352 * 96))
    ccd.write_bytes(ccd_text(tracks).encode())
    return img


# ---- Alcohol 120%: NAME.mds (the descriptor, version 1.3), NAME.mdf ------------

MDS_HEADER = 88
MDS_SESSION = 24
MDS_TRACK = 80
MDS_MODE = {AUDIO: 0xA9, MODE1: 0xAA, MODE2: 0xAC}  # Mode 2 Form 1


def mds_bytes(tracks, image_name="*.mdf", version=(1, 3)):
    """The descriptor, little-endian throughout: the 88-byte header
    ("MEDIA DESCRIPTOR", version, medium, sessions, offset of the session
    blocks at byte 80), a 24-byte block per session (its first and lead-out
    address, number, count of blocks, of those three lead-in points A0 A1
    A2, first and last track, offset of its track blocks), 80-byte track
    blocks (mode, subchannel, ADR/control, point, MSF, offset of the extra
    block, sector size, absolute start, start in the image file, number of
    files, offset of the footer), an 8-byte extra block per track (pregap,
    length), the footer (offset of the file name, wide or not) and the
    name."""
    by_session = sessions(tracks)
    n_sessions = len(by_session)
    n_blocks = sum(3 + len(g) for g in by_session.values())
    session_at = MDS_HEADER
    tracks_at = session_at + MDS_SESSION * n_sessions
    extra_at = tracks_at + MDS_TRACK * n_blocks
    footer_at = extra_at + 8 * len(tracks)
    name_at = footer_at + 16
    header = b"MEDIA DESCRIPTOR" + bytes(version) + struct.pack(
        "<HH", 0, n_sessions) + bytes(MDS_HEADER - 22)
    header = bytearray(header)
    struct.pack_into("<I", header, 80, session_at)
    blocks = []
    session_blocks = []
    extras = []
    at = tracks_at
    for number, group in by_session.items():
        first = tracks.index(group[0]) + 1
        last = tracks.index(group[-1]) + 1
        start = group[0].lba - group[0].pregap if number > 1 else -PREGAP
        session_blocks.append(struct.pack("<iiHBBHHII", start, lead_out(group), number,
                                          3 + len(group), 3, first, last, 0, at))
        at += MDS_TRACK * (3 + len(group))
        control = 0x14 if group[-1].mode != AUDIO else 0x10
        for point, pmsf in ((0xA0, (first, 0x20 if group[-1].mode == MODE2 else 0, 0)),
                            (0xA1, (last, 0, 0)), (0xA2, msf(lead_out(group)))):
            b = bytearray(MDS_TRACK)
            b[2], b[4] = control, point
            b[9:12] = bytes(pmsf)
            blocks.append(bytes(b))
        for t in group:
            b = bytearray(MDS_TRACK)
            b[0] = MDS_MODE[t.mode]
            b[1] = 0x08 if t.sector == 2448 else 0x00
            b[2] = 0x10 if t.mode == AUDIO else 0x14
            b[4] = tracks.index(t) + 1
            b[9:12] = bytes(msf(t.lba))
            struct.pack_into("<IH", b, 12, extra_at + 8 * tracks.index(t), t.sector)
            struct.pack_into("<IQII", b, 36, t.lba, t.start, 1, footer_at)
            blocks.append(bytes(b))
            extras.append(struct.pack("<II", t.pregap if t.pregap else
                                      (PREGAP if t is group[0] else 0), t.sectors))
    footer = struct.pack("<IIII", name_at, 0, 0, 0)
    return (bytes(header) + b"".join(session_blocks) + b"".join(blocks) + b"".join(extras)
            + footer + image_name.encode("latin-1") + b"\x00")


def write_mds(mds, tracks, image_name="*.mdf", version=(1, 3)):
    """NAME.mds and the image it names (`*.mdf`: NAME.mdf beside it);
    returns the image path."""
    mds = pathlib.Path(mds)
    img = mds.with_suffix(".mdf") if image_name == "*.mdf" else mds.with_name(image_name)
    img.write_bytes(lay_out(tracks))
    mds.write_bytes(mds_bytes(tracks, image_name, version))
    return img


# ---- Nero: NAME.nrg, the sectors and then a chain of chunks ---------------------

# The mode codes of Nero's track blocks, by (mode, sector size).
NRG_MODE = {(MODE1, 2048): 0x00, (MODE2, 2048): 0x02, (MODE2, 2336): 0x03,
            (MODE1, 2352): 0x05, (MODE2, 2352): 0x06, (AUDIO, 2352): 0x07,
            (MODE1, 2448): 0x0F, (AUDIO, 2448): 0x10, (MODE2, 2448): 0x11}


def nrg_chunk(tag, body):
    return tag + struct.pack(">I", len(body)) + body


def nrg_cue(group, first_number, v2):
    """CUEX (v2: addresses as big-endian LBAs) or CUES (v1: as MSF): the
    lead-in, index 0 and 1 of each track, the lead-out."""

    def point(ctl, track, index, lba):
        if v2:
            where = struct.pack(">i", lba)
        else:
            m, s, f = msf(lba)
            where = bytes([0, m, s, f])
        return bytes([ctl, track, index, 0]) + where
    ctl = 0x41 if group[0].mode != AUDIO else 0x01
    out = [point(ctl, 0, 0, group[0].lba - PREGAP)]
    for n, t in enumerate(group, first_number):
        ctl = 0x01 if t.mode == AUDIO else 0x41
        out.append(point(ctl, bcd(n), 0, t.lba - (t.pregap or (PREGAP if n == first_number else 0))))
        out.append(point(ctl, bcd(n), 1, t.lba))
    out.append(point(ctl, 0xAA, 1, lead_out(group)))
    return nrg_chunk(b"CUEX" if v2 else b"CUES", b"".join(out))


def nrg_dao(group, first_number, v2):
    """DAOX / DAOI: a 22-byte head (its own length, the catalogue number,
    the disc's kind, first and last track) and per track its ISRC, sector
    size, mode code and the file offsets of its index 0, index 1 and end
    (64-bit in v2, 32-bit in v1)."""
    wide = ">Q" if v2 else ">I"
    xa = any(t.mode == MODE2 for t in group)
    body = bytearray(struct.pack(">I", 0) + bytes(13) + b"\x00" +
                     bytes([0x20 if xa else 0, 0, first_number,
                            first_number + len(group) - 1]))
    for t in group:
        body += bytes(12) + struct.pack(">HB", t.sector, NRG_MODE[(t.mode, t.sector)])
        body += bytes([0, 0, 1])
        body += struct.pack(wide, t.offset) + struct.pack(wide, t.start)
        body += struct.pack(wide, t.offset + t.length)
    struct.pack_into(">I", body, 0, len(body))
    return nrg_chunk(b"DAOX" if v2 else b"DAOI", bytes(body))


def nrg_etn(group, v2):
    """ETN2 / ETNF, of a track-at-once image: per track its offset in the
    file, its length in bytes, its mode code and its address."""
    out = b""
    for t in group:
        mode = NRG_MODE[(t.mode, t.sector)]
        if v2:
            out += struct.pack(">QQIIQ", t.start, t.sectors * t.sector, mode, t.lba, 0)
        else:
            out += struct.pack(">IIIII", t.start, t.sectors * t.sector, mode, t.lba, 0)
    return nrg_chunk(b"ETN2" if v2 else b"ETNF", out)


def nrg_tail(tracks, v2=True, dao=True):
    """What follows the tracks' sectors in a Nero image: per session the
    chunks CUEX or CUES with DAOX or DAOI (disc at once) or ETN2 or ETNF
    (track at once) and SINF (the session's number of tracks), then MTYP
    (a CD) and END!, and last the footer: "NER5" and the chain's 64-bit
    offset (v2) or "NERO" and a 32-bit one (v1), big-endian as every number
    here."""
    size = place(tracks)
    chain = b""
    number = 1
    for group in sessions(tracks).values():
        if dao:
            chain += nrg_cue(group, number, v2) + nrg_dao(group, number, v2)
        else:
            chain += nrg_etn(group, v2)
        chain += nrg_chunk(b"SINF", struct.pack(">I", len(group)))
        number += len(group)
    chain += nrg_chunk(b"MTYP", struct.pack(">I", 1)) + nrg_chunk(b"END!", b"")
    footer = b"NER5" + struct.pack(">Q", size) if v2 else b"NERO" + struct.pack(">I", size)
    return chain + footer


def nrg_bytes(tracks, v2=True, dao=True):
    """The image: the tracks' sectors, then the chunks that tell them."""
    return lay_out(tracks) + nrg_tail(tracks, v2, dao)


def write_nrg(nrg, tracks, v2=True, dao=True):
    pathlib.Path(nrg).write_bytes(nrg_bytes(tracks, v2, dao))


# ---- cdrdao: NAME.toc -------------------------------------------------------------

TOC_MODE = {(MODE1, 2048): "MODE1", (MODE1, 2352): "MODE1_RAW",
            (MODE2, 2048): "MODE2_FORM1", (MODE2, 2336): "MODE2_FORM_MIX",
            (MODE2, 2352): "MODE2_RAW"}


def toc_text(image_name, tracks, zero_pregap=0, kind=True):
    """A cdrdao table of contents of `tracks` laid out in `image_name`:
    CD_ROM (CD_ROM_XA with Mode 2, CD_DA for sound alone; left out, as
    cdrdao allows, without `kind`), then each track with its data taken from
    the file ("#offset" in bytes, or for sound the start as MSF) and its
    length; a pregap that the file keeps is told by START, and `zero_pregap`
    sectors before the first data track that it does not keep by PREGAP."""
    kinds = {t.mode for t in tracks}
    head = "CD_ROM_XA" if MODE2 in kinds else "CD_ROM" if kinds - {AUDIO} else "CD_DA"
    lines = [head, ""] if kind else ["// written without the disc's kind", ""]
    for n, t in enumerate(tracks, 1):
        lines.append("// Track %d" % n)
        length = frames(t.length // t.sector)
        if t.mode == AUDIO:
            lines.append("TRACK AUDIO")
            lines.append('FILE "%s" %s %s' % (image_name, frames(t.offset // t.sector), length))
        else:
            lines.append("TRACK %s" % TOC_MODE[(t.mode, t.sector)])
            if zero_pregap:
                lines.append("PREGAP %s" % frames(zero_pregap))
                zero_pregap = 0
            lines.append('DATAFILE "%s" #%d %s' % (image_name, t.offset, length))
            if t.pregap:
                lines.append("START %s" % frames(t.pregap))
        lines.append("")
    return "\n".join(lines)


def write_toc(toc, tracks, zero_pregap=0, kind=True):
    """NAME.toc with NAME.bin beside it; returns the image path."""
    toc = pathlib.Path(toc)
    image = toc.with_suffix(".bin")
    image.write_bytes(lay_out(tracks))
    toc.write_text(toc_text(image.name, tracks, zero_pregap, kind))
    return image


# ---- the EDC and ECC of raw sectors, and ECM: NAME.bin.ecm ---------------------

def _tables():
    f, b, edc = [0] * 256, [0] * 256, [0] * 256
    for i in range(256):
        j = ((i << 1) ^ (0x11D if i & 0x80 else 0)) & 0xFF
        f[i] = j
        b[i ^ j] = i
        e = i
        for _ in range(8):
            e = (e >> 1) ^ (0xD8018001 if e & 1 else 0)
        edc[i] = e
    return bytes(f), bytes(b), edc


GF_DOUBLE, GF_BACK, EDC_TABLE = _tables()


def edc(data):
    """The CD-ROM EDC of `data` (CRC-32 of polynomial 0x8001801B, bits
    reflected), as the 4 little-endian bytes a sector keeps."""
    e = 0
    for byte in data:
        e = (e >> 8) ^ EDC_TABLE[(e ^ byte) & 0xFF]
    return struct.pack("<I", e)


def _xor(a, b):
    return (int.from_bytes(a, "big") ^ int.from_bytes(b, "big")).to_bytes(len(a), "big")


def _parity(rows):
    """Reed-Solomon parity of the columns of `rows` (equal lengths), all
    columns at once: per column a, b where a runs the doubling of GF(2^8)
    over each byte in turn."""
    a = b = bytes(len(rows[0]))
    for row in rows:
        a = _xor(a, row).translate(GF_DOUBLE)
        b = _xor(b, row)
    a = _xor(a.translate(GF_DOUBLE), b).translate(GF_BACK)
    return a + _xor(a, b)


# The Q code's columns run diagonally through the 2236 bytes from the
# header on: column m, step k at ((m // 2) * 86 + m % 2 + 88 k) mod 2236.
_Q_ROWS = [[((m // 2) * 86 + m % 2 + 88 * k) % 2236 for m in range(52)] for k in range(43)]


def with_ecc(sector, zero_header=False):
    """The 2352-byte `sector` with its P and Q parity (bytes 2076 to 2351)
    computed over its header (zeros for Mode 2) and what follows."""
    s = bytearray(sector)
    body = (bytes(4) if zero_header else bytes(s[12:16])) + bytes(s[16:2076])
    p = _parity([body[r * 86:(r + 1) * 86] for r in range(24)])
    body += p
    q = _parity([bytes(body[i] for i in row) for row in _Q_ROWS])
    s[2076:2248] = p
    s[2248:2352] = q
    return bytes(s)


def whole_sector(lba, block, mode=1, form=1):
    """A raw sector of 2352 bytes as a drive reads it, EDC and ECC filled
    in: Mode 1 around the 2048 bytes `block`, Mode 2 Form 1 around them,
    or Mode 2 Form 2 around 2324 bytes (its EDC, no ECC)."""
    head = sector_header(lba, mode)
    if mode == 1:
        s = head + block + edc(head + block) + bytes(8) + bytes(276)
        return with_ecc(s)
    if form == 1:
        sub = FORM1_SUBHEADER
        return with_ecc(head + sub + block + edc(sub + block) + bytes(276), zero_header=True)
    sub = bytes([0, 0, 0x20, 0]) * 2  # Form 2
    return head + sub + block + edc(sub + block)


def whole_raw(iso, mode=1, first_lba=0, form2=0):
    """The ISO image `iso` (bytes) in whole raw sectors of Mode 1 or Mode 2
    Form 1 from the address `first_lba`, and `form2` sectors of Mode 2
    Form 2 after them."""
    iso = iso.ljust(-(-len(iso) // BLOCK) * BLOCK, b"\x00")
    n = len(iso) // BLOCK
    out = [whole_sector(first_lba + i, iso[i * BLOCK:(i + 1) * BLOCK], mode) for i in range(n)]
    out += [whole_sector(first_lba + n + i, bytes((i + j) & 0xFF for j in range(2324)), 2, 2)
            for i in range(form2)]
    return b"".join(out)


def write_ecm(raw, out):
    """`out`, the ECM file of the raw image `raw` (bytes)."""
    pathlib.Path(out).write_bytes(ecm_bytes(raw))


def ecm_count(kind, count):
    """The head of an ECM record: the kind in the low 2 bits, count - 1 in
    5 bits and then 7 bits a byte, bit 7 telling that more follow."""
    n = count - 1
    out = bytearray([kind | ((n & 0x1F) << 2)])
    n >>= 5
    while n:
        out[-1] |= 0x80
        out.append(n & 0x7F)
        n >>= 7
    return bytes(out)


ECM_END = b"\xfc\xff\xff\xff\x3f"  # a count - 1 of 0xFFFFFFFF


def _ecm_kind(sector):
    """How ECM keeps the raw 2352-byte `sector`: (1, stored) for Mode 1,
    (2 or 3, stored) for the 2336 bytes after a Mode 2 header, whose 16
    bytes then go as they are; None when its EDC or ECC do not come out
    again, and the sector goes as it is."""
    if sector[:12] != SYNC:
        return None
    if sector[15] == 1:
        made = with_ecc(sector[:2064] + edc(sector[:2064]) + bytes(8 + 276))
        return (1, sector[12:15] + sector[16:2064]) if made == sector else None
    sub = sector[16:24]
    if sector[15] != 2 or sub[:4] != sub[4:]:
        return None
    if sub[2] & 0x20:
        if edc(sector[16:2348]) == sector[2348:]:
            return 3, sub[:4] + sector[24:2348]
        return None
    made = with_ecc(sector[:2072] + edc(sector[16:2072]) + bytes(276), zero_header=True)
    if made == sector:
        return 2, sub[:4] + sector[24:2072]
    return None


def ecm_bytes(raw):
    """The ECM file of the raw image `raw` (2352-byte sectors and what is
    left over): each sector whose EDC and ECC come out again kept by its
    kind (a Mode 2 sector's header as raw bytes before it), the rest as
    raw bytes; runs of one kind in one record; then the end and the EDC of
    the whole image."""
    records = []  # [kind, count, stored bytes]

    def put(kind, stored, count=1):
        if records and records[-1][0] == kind:
            records[-1][1] += count
            records[-1][2].append(stored)
        else:
            records.append([kind, count, [stored]])
    at = 0
    while at < len(raw):
        sector = raw[at:at + 2352]
        kind = _ecm_kind(sector) if len(sector) == 2352 else None
        if kind is None:
            put(0, sector, len(sector))
        elif kind[0] == 1:
            put(1, kind[1])
        else:
            put(0, sector[:16], 16)
            put(kind[0], kind[1])
        at += 2352
    out = [b"ECM\x00"]
    for kind, count, stored in records:
        out.append(ecm_count(kind, count))
        out.extend(stored)
    out.append(ECM_END)
    out.append(edc(raw))
    return b"".join(out)


# ---- sessions made by real tools -------------------------------------------------


def make_later_session(folder, out, first_lba, previous=None, tool="genisoimage",
                       joliet=True, volid="ORUM"):
    """The ISO 9660 image of a session that starts at the disc's address
    `first_lba`, its addresses counted from the start of the disc: after
    the session image `previous` (whose files it keeps, -M) or, without
    it, after sound alone (a CD-Extra)."""
    more = ["-C", "0,%d" % first_lba]
    if previous is not None:
        more += ["-M", os.fspath(previous)]
    make_iso(folder, out, joliet, tool, volid, more)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = ap.add_subparsers(dest="what", required=True)
    iso = sub.add_parser("iso", help="an ISO 9660 image of a folder")
    iso.add_argument("folder")
    iso.add_argument("out")
    iso.add_argument("--no-joliet", action="store_true")
    iso.add_argument("--tool", default="genisoimage",
                     choices=["genisoimage", "xorriso"])
    raw = sub.add_parser("raw", help="a raw image (and CUE sheet) of an ISO")
    raw.add_argument("iso")
    raw.add_argument("out")
    raw.add_argument("--mode", type=int, default=1, choices=[1, 2])
    raw.add_argument("--sector", type=int, default=2352, choices=[2352, 2448])
    raw.add_argument("--cue")
    raw.add_argument("--pregap", type=int, default=0,
                     help="seconds of silence before the data track")
    args = ap.parse_args(argv)
    if args.what == "iso":
        if not shutil.which(args.tool):
            sys.exit("disc_image.py: %s is not installed" % args.tool)
        make_iso(args.folder, args.out, not args.no_joliet, args.tool)
    else:
        pregap = args.pregap * 75
        wrap_raw(args.iso, args.out, args.mode, args.sector, pregap)
        if args.cue:
            write_cue(args.cue, os.path.basename(args.out), args.mode,
                      args.sector, pregap)


if __name__ == "__main__":
    main(sys.argv[1:])
