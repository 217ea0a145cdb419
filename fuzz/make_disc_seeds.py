#!/usr/bin/env python3
"""Writes the seed corpus of the disc-reader fuzzer (fuzz/disc_fuzz.cpp):
small ISO 9660 volumes built here block by block, as 2048-byte blocks or
wrapped into raw sectors by tools/disc_image.py, and a few CUE sheets.

    fuzz/make_disc_seeds.py [DIR]     (default: fuzz/corpus/disc beside this file)

An image seed is one byte that picks the sector size of the system area
that the fuzzer puts before it (0: 2048, 1: 2352, 2: 2448), then the
sectors from the volume descriptors (block 16) on, so every seed stays a
few KB.  A descriptor seed adds three to that byte for each kind (3:
CloneCD control file, 9: CUE sheet, 15: subchannel file, 21: Media
Descriptor, 27: cdrdao table of contents), then the descriptor's length in
two bytes, the descriptor, and the image that every name it gives opens.
"""

import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools"))
import disc_image  # noqa: E402

BLOCK = 2048
LIMIT = 20 * 1024
KIND = {2048: 0, 2352: 1, 2448: 2}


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


def volume(iso_records, joliet_records=None, data=b"", root_length=BLOCK):
    """Blocks 16 on: descriptors, the ISO root at 19, the Joliet root at 20,
    then `data` from block 21."""
    blocks = [descriptor(1, 19, root_length)]
    blocks.append(descriptor(2, 20, BLOCK, b"%/E") if joliet_records else block(b""))
    blocks.append(descriptor(255, 0, 0))
    blocks.append(block(dots(19) + b"".join(iso_records)))
    blocks.append(block(dots(20) + b"".join(joliet_records or [])))
    return b"".join(blocks) + data


def raw(vol, mode, sector):
    out = b""
    for i in range(0, len(vol), BLOCK):
        out += disc_image.raw_sector(16 + i // BLOCK, vol[i:i + BLOCK].ljust(BLOCK, b"\0"),
                                     mode, sector)
    return out


def voices():
    files = [(b"A.PCM;1", "a.pcm;1", 21, 300), (b"MOVIE.EPK;1", "音声.EPK;1", 22, 2100),
             (b"README.;1", "readme.;1", 21, 0), (b"SUB", "Sub", 19, BLOCK)]
    iso = [record(n, e, s, 2 if n == b"SUB" else 0) for n, _, e, s in files]
    jol = [record(joliet(n), e, s, 2 if n == "Sub" else 0) for _, n, e, s in files]
    data = bytes(range(256)) * 8 + bytes(range(255, -1, -1)) * 9
    return volume(iso, jol, data)


DESCRIPTOR = {"ccd": 3, "cue": 9, "sub": 15, "mds": 21, "toc": 27}


def described(kind, text, image=b"", sector=2048):
    return (bytes([DESCRIPTOR[kind] + KIND[sector]]) + struct.pack("<H", len(text)) + text +
            image)


def ccd_text(tracks):
    """A CloneCD control file; `tracks` are (session, mode, lba)."""
    lines = ["[CloneCD]", "Version=3", "[Disc]", "TocEntries=%d" % len(tracks)]
    for n, (session, _, lba) in enumerate(tracks):
        lines += ["[Entry %d]" % n, "Session=%d" % session, "Point=0x%02x" % (n + 1),
                  "PLBA=%d" % lba]
    for n, (_, mode, lba) in enumerate(tracks):
        lines += ["[TRACK %d]" % (n + 1), "MODE=%d" % mode, "INDEX 1=%d" % lba]
    return ("\r\n".join(lines) + "\r\n").encode()


def seeds():
    v = voices()
    yield "iso-joliet", bytes([0]) + v
    yield "iso-plain", bytes([0]) + volume([record(b"A.PCM;1", 21, 100)], None, b"\x55" * 100)
    yield "raw-mode1", bytes([1]) + raw(v, 1, 2352)
    yield "raw-mode2-2448", bytes([2]) + raw(v, 2, 2448)
    yield "multi-extent", bytes([0]) + volume([
        record(b"BIG.PCM;1", 21, BLOCK, 0x80), record(b"BIG.PCM;1", 22, 10),
        record(b"UNIT.PCM;1", 21, 5, 0, 1, 1)], None, b"\x11" * (BLOCK + 10))
    yield "root-two-blocks", bytes([0]) + volume([record(b"X.PCM;1", 21, 10)], None,
                                                 b"\0" * 12, 2 * BLOCK)
    yield "past-end", bytes([0]) + volume([record(b"CUT.PCM;1", 21, 50000)], None, b"\x77" * 900)
    yield "cue-mode1", (b'REM made for the fuzzer\r\nFILE "ORUM disc.bin" BINARY\r\n'
                        b"  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n")
    yield "cue-audio-first", (b"\xef\xbb\xbffile a.bin binary\n track 01 audio\n  index 01 00:00:00\n"
                              b" track 02 mode2/2352\n  pregap 00:02:00\n  index 00 01:00:00\n"
                              b"  index 01 01:02:03\n")
    raw_v = raw(v, 1, 2352)
    yield "ccd-mode1", described("ccd", ccd_text([(1, 1, 0)]), raw_v, 2352)
    yield "ccd-two-sessions", described("ccd", ccd_text([(1, 0, 0), (2, 2, 11400)]),
                                        raw(v, 2, 2352), 2352)
    yield "sub-alone", described("sub", b"\xff" * 96, raw_v, 2352)
    yield "cue-beside", described("cue", b'FILE "g.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n'
                                         b"    INDEX 01 00:00:00\r\n", raw_v, 2352)
    yield "refused-chd", described("cue", b"MComprHD" + b"\0" * 120)
    yield "refused-zip", described("ccd", b"PK\x03\x04" + b"\0" * 26)
    # Images whose tracks start at the disc's address 0: the fuzzer puts the
    # system area back before what follows the descriptor.
    for sector in (2048, 2352):
        area = 16 * sector
        whole = bytes(16 * BLOCK) + v
        tracks = [disc_image.data_track(whole, disc_image.MODE1, sector)]
        yield "mds-%d" % sector, described("mds", disc_image.mds_bytes(tracks),
                                          disc_image.lay_out(tracks)[area:], sector)
        for v2, dao in ((True, True), (False, False)):
            nrg = disc_image.nrg_bytes([disc_image.data_track(whole, disc_image.MODE1, sector)],
                                       v2, dao)
            yield "nrg-%d-%s-%s" % (sector, "v2" if v2 else "v1", "dao" if dao else "tao"), (
                bytes([KIND[sector]]) + nrg[area:])
    yield "toc-raw", described("toc", b'CD_ROM\n// Track 1\nTRACK MODE1_RAW\n'
                                      b'DATAFILE "game.bin" 00:10:00\n', raw_v, 2352)
    yield "toc-sound-first", described("toc", b'CATALOG "0000000000000"\nCD_ROM_XA\n'
                                              b'TRACK AUDIO\nFILE "game.bin" 0 00:00:10\n'
                                              b'TRACK MODE2_FORM1\nPREGAP 00:02:00\n'
                                              b'DATAFILE "game.bin" #23520\nSTART 00:00:00\n')
    yield "cue-two-sessions", described("cue", b'FILE "a.bin" BINARY\n  TRACK 01 AUDIO\n'
                                               b'    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n'
                                               b'REM SESSION 02\nFILE "d.bin" BINARY\n'
                                               b'  TRACK 02 MODE1/2048\n    PREGAP 00:02:00\n'
                                               b'    INDEX 01 00:00:00\n', v)
    # A later session one sector into the file, its root naming blocks of
    # the first session's track and of no track.
    later = 1 + 11400
    yield "cue-merged", described("cue", b'FILE "g.bin" BINARY\n  TRACK 01 MODE1/2048\n'
                                         b'    INDEX 01 00:00:00\nREM SESSION 02\n'
                                         b'  TRACK 02 MODE1/2048\n    INDEX 01 00:00:01\n',
                                  block(b"") + descriptor(1, later + 18) + descriptor(255, 0, 0) +
                                  block(dots(later + 18) + record(b"NEW.PCM;1", later + 19, 100) +
                                        record(b"OLD.PCM;1", 0, 100) +
                                        record(b"GAP.PCM;1", 5, 100)) + block(b"\x42" * 100))
    # A chunk with no data (a finding of the fuzzer: a read of nothing into
    # nowhere).
    whole = bytes(16 * BLOCK) + v
    nrg = disc_image.nrg_bytes([disc_image.data_track(whole, disc_image.MODE1, 2048)], True, True)
    empty_cue = b"CUEX" + struct.pack(">I", 0)
    at = len(whole)
    chain = nrg[at:-12]
    cuex_len = struct.unpack(">I", chain[4:8])[0]
    yield "nrg-empty-chunk", (bytes([0]) + nrg[16 * BLOCK:at] + empty_cue + chain[8 + cuex_len:] +
                              b"NER5" + struct.pack(">Q", at))
    yield "refused-cdi", bytes([0]) + v + struct.pack("<II", 0x80000006, 2000)


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE / "corpus" / "disc"
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        assert len(data) <= LIMIT, (name, len(data))
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
