#!/usr/bin/env python3
"""Writes the seed corpus of the movie-file fuzzer (fuzz/epk_fuzz.cpp):
small movie images built with tools/epk_format.py, the same builder that the
tests' fixtures use.

    fuzz/make_seeds.py [DIR]     (default: fuzz/corpus/epk beside this file)

Every seed stays under 40 KB, so that the fuzzer spends its time on the
chunks, not on copying samples.
"""

import pathlib
import random
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools"))
import epk_format as epk  # noqa: E402

LIMIT = 40 * 1024


def samples(n, seed):
    return random.Random(seed).randbytes(n)


def voice(n, seed, bodies=()):
    return b"".join(epk.voice_chunks(samples(n, seed), bodies)[0])


def seeds():
    h = epk.HEAD_PAYLOAD
    v = voice(h + 20, 1)
    yield "one-voice-tail", epk.movie(22050, [v])
    yield "one-voice-body-tail", epk.movie(22050, [voice(h + 5144 + 8, 2, (5144,))])
    yield "one-voice-filler", epk.movie(18000, [
        epk.head(samples(h, 3)), epk.filler(12, 1), epk.body(samples(5880, 4)),
        epk.filler(4, 2), epk.tail(samples(36, 5)), epk.filler(20, 3)])
    yield "two-voices", epk.movie(22050, [voice(h + 8, 6), voice(h + 4, 7)])
    yield "two-voices-no-tail", epk.movie(22050, [voice(h, 8), voice(h, 9)])
    yield "rate-zero", epk.movie(0, [v])
    yield "head-cut", epk.movie(22050, [v[:16 + 100]])
    yield "signature-at-end", epk.movie(22050, [epk.SIGNATURE])
    yield "body-cut", epk.movie(22050, [voice(h + 5880, 10, (5880,))[:16 + h + 16 + 1001]])
    yield "tail-cut", epk.movie(22050, [voice(h + 5148, 11)[:16 + h + 16 + 3]])
    yield "header-cut", epk.movie(22050, [epk.head(samples(h, 12)), epk.header(20)[:15]])
    yield "off-grid", epk.movie(22050, [b"\x80\x81", v])
    yield "skipped-forms", epk.movie(22050, [
        epk.head(samples(h, 13)),
        epk.header(16, epk.MARK_TAIL),
        epk.header(22, epk.MARK_TAIL) + samples(6, 14) + b"\x80\x80",
        epk.header(5168) + samples(8, 15) + epk.body(samples(5144, 16)),
        epk.header(11040, trail=1) + epk.tail(samples(8, 17))])
    yield "no-voice", epk.movie_header(22050) + epk.filler(64, 4)
    yield "short", epk.movie_header(22050)[:9]


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE / "corpus" / "epk"
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        assert len(data) <= LIMIT, name
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
