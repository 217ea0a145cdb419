// A ZIP file written as it is made: each entry stored (WAV files do not
// shrink), whole, with its sizes and CRC-32 in its header, so that a writer
// stopped between two entries leaves every entry written complete; the
// central directory closes it.  An entry, an offset or a count past what
// the 32-bit (and 16-bit) fields hold goes into ZIP64 records instead, as
// every unzipper of today reads them.
//
// The sink takes arrays of parts (byte arrays and Blobs) in order, and
// makes of each one Blob for a file of the system's picker or for a
// download: entries go to it some megabytes at a time, since a Blob costs a
// call to the browser's store, too much for each of thousands of small
// files.  The page's worker writes the local headers and bytes of its
// entries itself (localHeader), in Blobs of whole entries, and hands them
// on with addWritten; the central directory is written here.
"use strict";

class ZipOut {
  constructor(sink) {
    this.sink = sink;
    this.offset = 0;
    this.entries = [];
    this.staged = [];
    this.stagedBytes = 0;
  }

  static get BATCH() {
    return 8 << 20;
  }

  // The most that a 32-bit field holds; the value itself says "in ZIP64".
  static get MAX32() {
    return 0xFFFFFFFF;
  }

  static dosTime(d) {
    return {
      time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
      date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
    };
  }

  // The ZIP64 extra field of `values` (64-bit each), or nothing for none.
  static zip64Extra(values) {
    const extra = new DataView(new ArrayBuffer(values.length ? 4 + 8 * values.length : 0));
    if (values.length) {
      extra.setUint16(0, 0x0001, true);
      extra.setUint16(2, 8 * values.length, true);
      values.forEach((v, i) => extra.setBigUint64(4 + 8 * i, BigInt(v), true));
    }
    return new Uint8Array(extra.buffer);
  }

  // The extra field of an entry's local header: its sizes in ZIP64, past
  // what 32 bits hold.
  static localExtra(size) {
    return ZipOut.zip64Extra(size >= ZipOut.MAX32 ? [size, size] : []);
  }

  // The local header of the entry `name` (UTF-8 bytes) of `size` bytes,
  // whose CRC-32 is `crc`, made at `when` (dosTime's).
  static localHeader(utf8, size, crc, when) {
    const big = size >= ZipOut.MAX32;
    const extra = ZipOut.localExtra(size);
    const head = new Uint8Array(30 + utf8.length + extra.length);
    const v = new DataView(head.buffer);
    v.setUint32(0, 0x04034b50, true);
    v.setUint16(4, big ? 45 : 20, true); // version needed: 4.5 for ZIP64, else 2.0
    v.setUint16(6, 0x0800, true); // the name is UTF-8
    v.setUint16(8, 0, true); // stored
    v.setUint16(10, when.time, true);
    v.setUint16(12, when.date, true);
    v.setUint32(14, crc >>> 0, true);
    v.setUint32(18, big ? ZipOut.MAX32 : size, true);
    v.setUint32(22, big ? ZipOut.MAX32 : size, true);
    v.setUint16(26, utf8.length, true);
    v.setUint16(28, extra.length, true);
    head.set(utf8, 30);
    head.set(extra, 30 + utf8.length);
    return head;
  }

  // Adds the file of `size` bytes in `parts` (Blobs and byte arrays) under
  // `name`, its CRC-32 `crc` computed as it was made.
  async add(name, parts, size, crc) {
    const utf8 = new TextEncoder().encode(name);
    const when = ZipOut.dosTime(new Date());
    const head = ZipOut.localHeader(utf8, size, crc, when);
    await this.addWritten([head, ...parts], [{name, size, crc, when}]);
  }

  // Adds entries whose local headers and bytes are already written, one
  // after another, in `parts`: `entries` gives each one's name, size,
  // CRC-32 and time (the worker writes a batch's entries so).
  async addWritten(parts, entries) {
    for (const e of entries) {
      const utf8 = new TextEncoder().encode(e.name);
      const length = 30 + utf8.length + ZipOut.localExtra(e.size).length + e.size;
      this.entries.push({utf8, crc: e.crc >>> 0, size: e.size, at: this.offset, when: e.when});
      this.offset += length;
      this.stagedBytes += length;
    }
    this.staged.push(...parts);
    if (this.stagedBytes >= ZipOut.BATCH) await this.flush();
  }

  // Hands the entries added so far to the sink.
  async flush() {
    if (!this.staged.length) return;
    const parts = this.staged;
    this.staged = [];
    this.stagedBytes = 0;
    await this.sink.write(parts);
  }

  // The central directory's record of entry `e`.
  static central(e) {
    const big = e.size >= ZipOut.MAX32;
    const far = e.at >= ZipOut.MAX32;
    const extra = ZipOut.zip64Extra([...(big ? [e.size, e.size] : []), ...(far ? [e.at] : [])]);
    const c = new DataView(new ArrayBuffer(46));
    c.setUint32(0, 0x02014b50, true);
    c.setUint16(4, 45, true); // made by: 4.5, MS-DOS
    c.setUint16(6, big || far ? 45 : 20, true);
    c.setUint16(8, 0x0800, true);
    c.setUint16(10, 0, true);
    c.setUint16(12, e.when.time, true);
    c.setUint16(14, e.when.date, true);
    c.setUint32(16, e.crc, true);
    c.setUint32(20, big ? ZipOut.MAX32 : e.size, true);
    c.setUint32(24, big ? ZipOut.MAX32 : e.size, true);
    c.setUint16(28, e.utf8.length, true);
    c.setUint16(30, extra.length, true);
    c.setUint32(42, far ? ZipOut.MAX32 : e.at, true);
    return [c.buffer, e.utf8, extra];
  }

  // Writes the central directory and closes the sink.
  async finish() {
    await this.flush();
    const parts = [];
    let size = 0;
    for (const e of this.entries) {
      const record = ZipOut.central(e);
      parts.push(...record);
      size += record.reduce((n, p) => n + p.byteLength, 0);
    }
    const count = this.entries.length;
    const at = this.offset; // where the central directory begins
    if (count >= 0xFFFF || size >= ZipOut.MAX32 || at >= ZipOut.MAX32) {
      const end64 = new DataView(new ArrayBuffer(56));
      end64.setUint32(0, 0x06064b50, true);
      end64.setBigUint64(4, 44n, true); // the size of the rest of this record
      end64.setUint16(12, 45, true);
      end64.setUint16(14, 45, true);
      end64.setBigUint64(24, BigInt(count), true);
      end64.setBigUint64(32, BigInt(count), true);
      end64.setBigUint64(40, BigInt(size), true);
      end64.setBigUint64(48, BigInt(at), true);
      const locator = new DataView(new ArrayBuffer(20));
      locator.setUint32(0, 0x07064b50, true);
      locator.setBigUint64(8, BigInt(at + size), true);
      locator.setUint32(16, 1, true); // disks in all
      parts.push(end64.buffer, locator.buffer);
    }
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, Math.min(count, 0xFFFF), true);
    end.setUint16(10, Math.min(count, 0xFFFF), true);
    end.setUint32(12, Math.min(size, ZipOut.MAX32), true);
    end.setUint32(16, Math.min(at, ZipOut.MAX32), true);
    parts.push(end.buffer);
    await this.sink.write(parts);
    await this.sink.close();
  }
}

if (typeof module !== "undefined") module.exports = {ZipOut};
