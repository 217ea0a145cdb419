// A ZIP file written as it is made: each entry stored (WAV files do not
// shrink), whole, with its sizes and CRC-32 in its header, so that a writer
// stopped between two entries leaves every entry written complete; the
// central directory closes it.  The sink takes Blobs and byte arrays in
// order: a file of the system's picker, or the parts of a download.
"use strict";

class ZipOut {
  constructor(sink) {
    this.sink = sink;
    this.offset = 0;
    this.entries = [];
  }

  static dosTime(d) {
    return {
      time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
      date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
    };
  }

  // Adds `blob` under `name`, its CRC-32 `crc` computed as it was made.
  async add(name, blob, crc) {
    const utf8 = new TextEncoder().encode(name);
    if (this.offset + 30 + utf8.length + blob.size > 0xFFFFFFFF || blob.size > 0xFFFFFFFF) {
      throw new Error("the ZIP file would pass 4 GB");
    }
    const when = ZipOut.dosTime(new Date());
    const head = new DataView(new ArrayBuffer(30));
    head.setUint32(0, 0x04034b50, true);
    head.setUint16(4, 20, true); // version needed: 2.0
    head.setUint16(6, 0x0800, true); // the name is UTF-8
    head.setUint16(8, 0, true); // stored
    head.setUint16(10, when.time, true);
    head.setUint16(12, when.date, true);
    head.setUint32(14, crc >>> 0, true);
    head.setUint32(18, blob.size, true);
    head.setUint32(22, blob.size, true);
    head.setUint16(26, utf8.length, true);
    head.setUint16(28, 0, true);
    await this.sink.write(new Blob([head.buffer, utf8, blob]));
    this.entries.push({utf8, crc: crc >>> 0, size: blob.size, at: this.offset, when});
    this.offset += 30 + utf8.length + blob.size;
  }

  // Writes the central directory and closes the sink.
  async finish() {
    const parts = [];
    let size = 0;
    for (const e of this.entries) {
      const c = new DataView(new ArrayBuffer(46));
      c.setUint32(0, 0x02014b50, true);
      c.setUint16(4, 20, true);
      c.setUint16(6, 20, true);
      c.setUint16(8, 0x0800, true);
      c.setUint16(10, 0, true);
      c.setUint16(12, e.when.time, true);
      c.setUint16(14, e.when.date, true);
      c.setUint32(16, e.crc, true);
      c.setUint32(20, e.size, true);
      c.setUint32(24, e.size, true);
      c.setUint16(28, e.utf8.length, true);
      c.setUint32(42, e.at, true);
      parts.push(c.buffer, e.utf8);
      size += 46 + e.utf8.length;
    }
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, Math.min(this.entries.length, 0xFFFF), true);
    end.setUint16(10, Math.min(this.entries.length, 0xFFFF), true);
    end.setUint32(12, size, true);
    end.setUint32(16, this.offset, true);
    parts.push(end.buffer);
    await this.sink.write(new Blob(parts));
    await this.sink.close();
  }
}
