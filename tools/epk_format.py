"""The audio chunk format of the game's EPK movie files, as the tool reads
it, for building movie images: test fixtures, fuzz seeds, sample discs.

A chunk is a 16-byte header, numbers big-endian, and its payload:

  0x00  2  lead      00 00
  0x02  2  length    the whole chunk, header included
  0x04  4  constant  00 00 00 01
  0x08  4  marker    00 00 00 00 (head, body) or FF FF FF FF (tail)
  0x0C  4  trail     00 00 00 00

A voice is a head (payload 11024), bodies (5144, 5148 or 5880) and a tail
(4 to 5880, a multiple of 4).  The movie header holds the voices' sample
rate at offset 8 (16-bit big-endian); voice heads are searched from offset
11024 on, in steps of 4.
"""

import struct

HEADER = 16
HEAD_PAYLOAD = 11024
BODY_PAYLOADS = (5144, 5148, 5880)
TAIL_MAX = 5880
SCAN_START = 11024
MARK_BODY = 0x00000000
MARK_TAIL = 0xFFFFFFFF


def header(total, marker=MARK_BODY, lead=0, const=1, trail=0):
    """A 16-byte chunk header of `total` bytes (header included)."""
    return struct.pack(">HHIII", lead, total & 0xFFFF, const, marker, trail)


def chunk(payload, marker=MARK_BODY, **fields):
    return header(len(payload) + HEADER, marker, **fields) + payload


def head(payload):
    assert len(payload) == HEAD_PAYLOAD
    return chunk(payload)


def body(payload):
    assert len(payload) in BODY_PAYLOADS
    return chunk(payload)


def tail(payload):
    assert 4 <= len(payload) <= TAIL_MAX and len(payload) % 4 == 0
    return chunk(payload, MARK_TAIL)


SIGNATURE = header(HEAD_PAYLOAD + HEADER)


def voice_chunks(samples, bodies=(5880,)):
    """Cuts `samples` (big-endian bytes) into head, bodies of the given
    payload lengths, and a tail for what is left (if anything).  Returns
    (chunks, gathered) where gathered is what the tool should collect."""
    out = [head(samples[:HEAD_PAYLOAD])]
    pos = HEAD_PAYLOAD
    for n in bodies:
        out.append(body(samples[pos:pos + n]))
        pos += n
    rest = samples[pos:]
    if rest:
        out.append(tail(rest))
    return out, samples[:pos + len(rest)]


def movie_header(rate, size=SCAN_START):
    """The movie's leading bytes up to the scan start: rate at offset 8."""
    b = bytearray(size)
    b[0:8] = b"EPKMOVIE"
    struct.pack_into(">H", b, 8, rate & 0xFFFF)
    return bytes(b)


def filler(n, seed=0):
    """`n` bytes of other movie data that holds no chunk header (never
    00 00 at a 4-byte step)."""
    out = bytearray(n)
    x = (seed * 2654435761 + 12345) & 0xFFFFFFFF
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = 0x80 | ((x >> 16) & 0x7F)
    return bytes(out)


def movie(rate, parts):
    """A whole movie image: the header, then `parts` (bytes) in order.
    Parts should keep 4-byte alignment for chunks to be found."""
    return movie_header(rate) + b"".join(parts)
