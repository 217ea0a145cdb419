"""WAV files checked by real readers: Python's wave module, and sox and
ffprobe/ffmpeg where they are installed (at least one of the two must be).
"""

import json
import shutil
import subprocess
import wave

HEADER = 44


def swapped(data):
    """16-bit big-endian sample bytes turned little-endian; a last odd byte
    is dropped, as no whole sample holds it."""
    out = bytearray(len(data) & ~1)
    out[0::2] = data[1:len(out):2]
    out[1::2] = data[0:len(out):2]
    return bytes(out)


def _run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=True).stdout


def _sox(path):
    info = {k: _run(["soxi", "-" + k, path]).strip().decode()
            for k in ("r", "c", "b", "s", "e")}
    raw = _run(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16",
                "-L", "-"])
    return {"rate": int(info["r"]), "channels": int(info["c"]),
            "bits": int(info["b"]), "frames": int(info["s"]),
            "encoding": info["e"], "samples": raw}


def _ffprobe(path):
    probe = json.loads(_run(["ffprobe", "-v", "error", "-show_streams",
                             "-of", "json", path]))
    (stream,) = probe["streams"]
    raw = _run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le",
                "-acodec", "pcm_s16le", "-"])
    return {"rate": int(stream["sample_rate"]),
            "channels": int(stream["channels"]),
            "bits": int(stream["bits_per_sample"]),
            "frames": int(stream["duration_ts"]),
            "encoding": stream["codec_name"], "samples": raw}


def readers():
    """The outside readers that this machine has."""
    found = []
    if shutil.which("sox") and shutil.which("soxi"):
        found.append(("sox", _sox, "Signed Integer PCM"))
    if shutil.which("ffprobe") and shutil.which("ffmpeg"):
        found.append(("ffprobe", _ffprobe, "pcm_s16le"))
    return found


def assert_wav(test, path, rate, samples):
    """`path` is a 16-bit mono WAV file at `rate` whose data are exactly the
    little-endian sample bytes `samples`, behind the 44-byte header."""
    path = str(path)
    frames = len(samples) // 2
    with open(path, "rb") as f:
        test.assertEqual(len(f.read()), HEADER + len(samples), path)
    with wave.open(path, "rb") as w:
        test.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth(),
                          w.getnframes()), (rate, 1, 2, frames), path)
        test.assertEqual(w.readframes(frames + 1), samples, path)
    outside = readers()
    test.assertTrue(outside, "neither sox nor ffprobe is installed")
    for name, read, encoding in outside:
        got = read(path)
        test.assertEqual((got["rate"], got["channels"], got["bits"],
                          got["frames"], got["encoding"]),
                         (rate, 1, 16, frames, encoding), name + ": " + path)
        test.assertEqual(got["samples"], samples, name + ": " + path)
