// The page's ZIP writer under Node: what it writes is read back by Python's
// zipfile, an independent reader; past 4 GiB and past 65,535 entries
// through ZIP64 records.  The entry of more than 4 GiB is a hole of the
// file written (sparse, nothing on the disk), so no such buffer is made.
//
//   node --test tests/web/zip_test.js
"use strict";

const assert = require("assert");
const cp = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const test = require("node:test");
const zlib = require("zlib");
const {ZipOut} = require("../../web/zip.js");

const LIMIT_MS = 120000;

// A sink that writes the parts into the file `file`; a part {hole: N}
// stands for N zero bytes, left as a hole.
function fileSink(file) {
  const fd = fs.openSync(file, "w");
  let at = 0;
  return {
    write: async (parts) => {
      for (const p of parts) {
        if (p.hole !== undefined) {
          at += p.hole;
          continue;
        }
        const bytes = p instanceof ArrayBuffer ? new Uint8Array(p) : p;
        fs.writeSync(fd, bytes, 0, bytes.length, at);
        at += bytes.length;
      }
    },
    close: async () => {
      fs.ftruncateSync(fd, at);
      fs.closeSync(fd);
    },
  };
}

// What Python's zipfile reads of `zip`: each entry's name, size, CRC-32,
// and its bytes for those of fewer than `upTo` bytes; and the size that the
// entry's own (local) header gives, from its ZIP64 field where it has one,
// which zipfile itself does not look at.
function pythonReads(zip, upTo) {
  const script = `
import json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = []
for i in z.infolist():
    e = {"name": i.filename, "size": i.file_size, "crc": i.CRC}
    if i.file_size < float(sys.argv[2]):
        e["bytes"] = z.read(i).hex()
    z.fp.seek(i.header_offset)
    head = z.fp.read(30)
    size, name_len, extra_len = struct.unpack("<4xI2H", head[18:30])
    extra = z.fp.read(name_len + extra_len)[name_len:]
    if size == 0xFFFFFFFF and extra[:2] == b"\\x01\\x00":
        size = struct.unpack("<Q", extra[4:12])[0]
    if size != i.file_size:
        e["local size"] = size
    out.append(e)
print(json.dumps(out))
`;
  const r = cp.execFileSync("python3", ["-c", script, zip, String(upTo)],
                            {maxBuffer: 1 << 28, timeout: LIMIT_MS});
  return JSON.parse(r.toString());
}

function work() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "orum-zip-"));
}

const crc = (bytes) => zlib.crc32(bytes) >>> 0;

// The count of entries that the end records of `zip` give: the 16-bit one,
// or where it says 0xFFFF the ZIP64 record's.
function endCount(zip) {
  const b = fs.readFileSync(zip);
  const end = b.length - 22;
  assert.strictEqual(b.readUInt32LE(end), 0x06054b50, "no end record at the end");
  const count = b.readUInt16LE(end + 10);
  if (count !== 0xFFFF) return count;
  assert.strictEqual(b.readUInt32LE(end - 20), 0x07064b50, "no ZIP64 locator");
  const end64 = Number(b.readBigUInt64LE(end - 12));
  assert.strictEqual(b.readUInt32LE(end64), 0x06064b50, "no ZIP64 end record");
  return Number(b.readBigUInt64LE(end64 + 32));
}

test("small entries read back as written", {timeout: LIMIT_MS}, async () => {
  const dir = work();
  const zip = path.join(dir, "a.zip");
  const out = new ZipOut(fileSink(zip));
  const files = [["A.WAV", Buffer.from("RIFF one")], ["サンプル/B.WAV", Buffer.alloc(70000, 7)],
                 ["C.WAV", Buffer.alloc(0)]];
  for (const [name, bytes] of files) {
    // A file in two parts, as the worker hands them over.
    await out.add(name, [bytes.subarray(0, 3), bytes.subarray(3)], bytes.length, crc(bytes));
  }
  await out.finish();
  assert.deepStrictEqual(pythonReads(zip, Infinity), files.map(([name, bytes]) => (
    {name, size: bytes.length, crc: crc(bytes), bytes: bytes.toString("hex")})));
  assert.ok(!fs.readFileSync(zip).includes(Buffer.from([0x50, 0x4b, 0x06, 0x06])),
            "ZIP64 records where none is needed");
  fs.rmSync(dir, {recursive: true});
});

test("an entry past 4 GiB, and one behind it, through ZIP64", {timeout: LIMIT_MS}, async () => {
  const dir = work();
  const zip = path.join(dir, "big.zip");
  const out = new ZipOut(fileSink(zip));
  const big = 2 ** 32 + 10;
  const small = Buffer.from("after the big one");
  await out.add("FIRST.WAV", [Buffer.from("first")], 5, crc(Buffer.from("first")));
  await out.add("BIG.WAV", [{hole: big}], big, 0x12345678);
  await out.add("LAST.WAV", [small], small.length, crc(small));
  await out.finish();
  assert.ok(fs.statSync(zip).size > big);
  assert.deepStrictEqual(pythonReads(zip, 1 << 20), [
    {name: "FIRST.WAV", size: 5, crc: crc(Buffer.from("first")),
     bytes: Buffer.from("first").toString("hex")},
    {name: "BIG.WAV", size: big, crc: 0x12345678},
    {name: "LAST.WAV", size: small.length, crc: crc(small), bytes: small.toString("hex")},
  ]);
  fs.rmSync(dir, {recursive: true});
});

test("more than 65,535 entries, through ZIP64", {timeout: LIMIT_MS}, async () => {
  const dir = work();
  const zip = path.join(dir, "many.zip");
  const out = new ZipOut(fileSink(zip));
  const count = 70000;
  for (let i = 0; i < count; ++i) {
    const bytes = Buffer.from(String(i));
    await out.add("V" + i + ".WAV", [bytes], bytes.length, crc(bytes));
  }
  await out.finish();
  const read = pythonReads(zip, Infinity);
  assert.strictEqual(read.length, count);
  assert.strictEqual(endCount(zip), count);
  assert.deepStrictEqual(read[count - 1], {name: "V69999.WAV", size: 5,
                                           crc: crc(Buffer.from("69999")),
                                           bytes: Buffer.from("69999").toString("hex")});
  fs.rmSync(dir, {recursive: true});
});
