// The worker that runs the tool for the page.  The page hands it the picked
// files; the tool reads them here, in slices through the synchronous reader
// of workers, and hands each finished WAV file back to the page once.
// Every run gets a fresh instance of the module, as a command gets a fresh
// process: nothing of one run is left over for the next.
"use strict";

// ---- the picked files, as a table of paths -----------------------------------

// path ("/ORUM_1/A.PCM") -> Blob, and folder path -> its entries' names;
// each folder's names in the order of the search, once asked for.
let files = new Map();
let folders = new Map([["/", new Set()]]);
let sorted = new Map();

function addPath(path, blob) {
  const parts = path.split("/").filter((p) => p !== "" && p !== ".");
  let at = "";
  for (let i = 0; i < parts.length; ++i) {
    const parent = at === "" ? "/" : at;
    at += "/" + parts[i];
    folders.get(parent).add(parts[i]);
    if (i === parts.length - 1) {
      files.set(at, blob);
    } else if (!folders.has(at)) {
      folders.set(at, new Set());
    }
  }
}

function setFiles(list) {
  files = new Map();
  folders = new Map([["/", new Set()]]);
  sorted = new Map();
  cache.clear();
  for (const f of list) addPath(f.path, f.blob);
}

// ---- reads in slices, with read-ahead ---------------------------------------------

// One read of a Blob's slice costs about as much as a megabyte of bytes, and
// the bytes come faster the more one read takes (a 400 MiB file in 1.2 s by
// 4 MiB, 0.9 s by 16 MiB), so a read fetches more than it is asked for: a
// window of a big file, or a run of the small files that follow in the
// folder, in one slice of them all.  One big window is held at a time.  Each
// read is a new buffer, freed only when the garbage collector comes round,
// which lets old ones pile up in the tab while the tool runs: 8 MiB keeps
// most of the speed of 16 with less of that.
const WINDOW = 8 << 20;
const SMALL = 1 << 20;
const cache = new Map(); // path -> {at, bytes}
const reader = typeof FileReaderSync !== "undefined" ? new FileReaderSync() : null;

function readBlob(blob) {
  if (reader) return new Uint8Array(reader.readAsArrayBuffer(blob));
  return new Uint8Array(blob.bytesSync()); // Node's tests put in their own
}

function upper(name) {
  return name.replace(/[a-z]/g, (c) => c.toUpperCase());
}

function sortedNames(folder) {
  if (!sorted.has(folder)) {
    const names = [...(folders.get(folder) || [])].map((n) => [upper(n), n]);
    names.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
    sorted.set(folder, names.map((n) => n[1]));
  }
  return sorted.get(folder);
}

// The small files of the folder of `path` from it on, in the order of the
// search, up to a window's worth of the part of each that `part(blob)` gives
// ([start, end]).
function smallRun(path, part) {
  const slash = path.lastIndexOf("/");
  const folder = slash <= 0 ? "/" : path.slice(0, slash);
  const names = sortedNames(folder);
  const base = folder === "/" ? "/" : folder + "/";
  const run = [];
  let total = 0;
  for (let i = names.indexOf(path.slice(slash + 1)); i >= 0 && i < names.length; ++i) {
    const blob = files.get(base + names[i]);
    if (!blob) continue;
    const [start, end] = part(blob);
    if (blob.size > SMALL || total + end - start > WINDOW) break;
    run.push([base + names[i], blob, start, end]);
    total += end - start;
  }
  return run;
}

// A small file is read with the ones after it, in one slice of them all:
// whole, when the tool reads it from its start (a batch), or only as far
// from each one's end as it asks of this one (the listing looks at the last
// byte of every voice file: 2,000 bytes in one read, not 200 MB).
function fetchRun(path, blob, at) {
  const tail = blob.size - at;
  const part = at === 0 ? (b) => [0, b.size] : (b) => [Math.max(0, b.size - tail), b.size];
  const run = smallRun(path, part);
  if (run.length <= 1) return null;
  const bytes = readBlob(new Blob(run.map(([, b, start, end]) =>
    start === 0 && end === b.size ? b : b.slice(start, end))));
  let from = 0;
  cache.clear();
  for (const [p, , start, end] of run) {
    cache.set(p, {at: start, bytes: bytes.subarray(from, from + end - start)});
    from += end - start;
  }
  return cache.get(path);
}

function fetchWindow(path, blob, at) {
  if (blob.size <= SMALL) {
    const w = fetchRun(path, blob, at);
    if (w) return w;
  }
  const start = blob.size <= SMALL ? 0 : Math.max(0, Math.min(at, blob.size));
  const w = {at: start, bytes: readBlob(blob.slice(start, Math.min(blob.size, start + WINDOW)))};
  if (blob.size > SMALL || cache.size > 64) cache.clear();
  cache.set(path, w);
  return w;
}

function readAt(path, at, dest) {
  const blob = files.get(path);
  if (!blob) return 0;
  let got = 0;
  while (got < dest.length && at + got < blob.size) {
    let w = cache.get(path);
    const pos = at + got;
    if (!w || pos < w.at || pos >= w.at + w.bytes.length) {
      w = fetchWindow(path, blob, pos);
      if (pos >= w.at + w.bytes.length) break;
    }
    const from = pos - w.at;
    const n = Math.min(dest.length - got, w.bytes.length - from);
    dest.set(w.bytes.subarray(from, from + n), got);
    got += n;
  }
  return got;
}

// ---- what the tool's platform layer calls --------------------------------------

// A WAV file's bytes stay here as they come, in arrays that go to the page
// (moved, not copied) when the file is committed; a big file's go into a
// Blob every PIECE bytes, so that they are not all held here.
const PIECE = 4 << 20;

// What goes to the page (console bytes, finished WAV files) is held and
// sent a batch at a time: a message costs both sides a call, and a batch
// writes thousands of small files with a few lines of console for each.  A
// batch goes when it holds BATCH bytes, when it is TICK ms old (the page's
// progress moves on), and at the end of the run.
const BATCH = 1 << 20;
const TICK = 50;

function outbox(post) {
  let held = [];
  let moved = [];
  let bytes = 0;
  let since = Date.now();
  const flush = () => {
    if (held.length) post({type: "batch", list: held}, moved);
    held = [];
    moved = [];
    bytes = 0;
    since = Date.now();
  };
  return {
    flush,
    send(m, transfer, size) {
      held.push(m);
      moved.push(...transfer);
      bytes += size;
      if (bytes >= BATCH || Date.now() - since >= TICK) flush();
    },
  };
}

function bridge(box) {
  let wav = null;
  return {
    kind(path) {
      return files.has(path) ? 1 : folders.has(path) ? 2 : 0;
    },
    size(path) {
      const b = files.get(path);
      return b ? b.size : 0;
    },
    read: readAt,
    list(path) {
      const base = path === "/" ? "/" : path + "/";
      return [...(folders.get(path) || [])].map((name) => {
        const b = files.get(base + name);
        return {name, size: b ? b.size : 0, folder: !b};
      });
    },
    out(fd, bytes) {
      box.send({type: "out", fd, bytes}, [bytes.buffer], bytes.length);
    },
    wavBegin(path) {
      wav = {path, parts: [], blobs: [], held: 0, size: 0};
    },
    wavPiece(view) {
      wav.parts.push(view.slice());
      wav.held += view.length;
      wav.size += view.length;
      if (wav.held >= PIECE) { // a big file goes into a Blob as it comes
        wav.blobs.push(new Blob(wav.parts));
        wav.parts = [];
        wav.held = 0;
      }
    },
    wavEnd(head, crc) {
      if (head) { // committed: every byte has come
        const parts = [head, ...wav.blobs, ...wav.parts];
        box.send({type: "wav", path: wav.path, parts, crc, size: head.length + wav.size},
                 [head.buffer, ...wav.parts.map((p) => p.buffer)], head.length + wav.held);
      }
      wav = null;
    },
  };
}

// Runs `call(module)` on a fresh instance of the tool; its status.
async function withTool(post, answers, call) {
  const input = new TextEncoder().encode(answers || "");
  let next = 0;
  const box = outbox(post);
  const mod = await OrumVoice({
    orum: bridge(box),
    stdin: () => (next < input.length ? input[next++] : null),
    print: () => {},
    printErr: () => {},
  });
  try {
    return call(mod);
  } catch (e) {
    if (e && e.name === "ExitStatus") return e.status;
    throw e;
  } finally {
    box.flush();
  }
}

async function handle(msg, post) {
  switch (msg.op) {
  case "files":
    setFiles(msg.list);
    return 0;
  case "run": // the command line: --list, --pcm, --movie, --disc4=...
    return withTool(post, msg.answers, (m) => m.callMain(msg.args));
  case "one": // a PCM file of the disc (voice 0), or one voice of a movie file
    return withTool(post, "", (m) => m.ccall("orum_convert_one", "number",
      ["string", "string", "number", "number"], [msg.disc, msg.name, msg.voice, msg.rate]));
  default:
    throw new Error("unknown request " + msg.op);
  }
}

if (typeof self !== "undefined" && typeof self.postMessage === "function" &&
    typeof module === "undefined") {
  self.onmessage = async (e) => {
    const post = (m, transfer) => self.postMessage({...m, id: e.data.id}, transfer || []);
    try {
      const status = await handle(e.data, post);
      post({type: "done", status});
    } catch (err) {
      post({type: "done", status: -1, crash: String(err && err.stack || err)});
    }
  };
} else if (typeof module !== "undefined") {
  module.exports = {handle, setFiles, readAt};
}
