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
import shutil
import subprocess
import sys

BLOCK = 2048
SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
FORM1_SUBHEADER = bytes([0, 0, 0x08, 0]) * 2  # data, Form 1


def make_iso(folder, out, joliet=True, tool="genisoimage", volid="ORUM"):
    """An ISO 9660 image of `folder`, by genisoimage or xorriso."""
    if tool == "xorriso":
        cmd = ["xorriso", "-as", "mkisofs"]
    else:
        cmd = [tool]
    cmd += ["-quiet", "-V", volid, "-o", os.fspath(out)]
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
    """One raw sector holding the 2048 bytes `block`."""
    if mode == 1:
        body = block + b"\x00" * (4 + 8 + 276)  # EDC, zeros, ECC
    else:
        body = FORM1_SUBHEADER + block + b"\x00" * (4 + 276)  # EDC, ECC
    raw = sector_header(lba, mode) + body
    assert len(raw) == 2352
    return raw + b"\x00" * (sector - 2352)


def wrap_raw(iso, out, mode=1, sector=2352, pregap_sectors=0):
    """The raw image of `iso`; `pregap_sectors` of silence before the data
    track, as in a dump of a whole disc whose sheet starts the track
    later."""
    with open(iso, "rb") as src, open(out, "wb") as dst:
        dst.write(b"\x00" * (sector * pregap_sectors))
        lba = 0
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


def write_cue(cue, bin_name, mode=1, sector=2352, pregap_sectors=0):
    with open(cue, "w", newline="") as f:
        f.write(cue_text(bin_name, mode, sector, pregap_sectors))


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
