// The worker that runs the tool for the page.  The page hands it the picked
// files; the tool reads them here, in windows that the worker fetches ahead
// of it, and hands each finished WAV file back to the page once: on its
// own, or written as an entry of the page's ZIP file.
// Every run gets a fresh instance of the module, as a command gets a fresh
// process: nothing of one run is left over for the next.
"use strict";

// ---- the picked files, as a table of paths -----------------------------------

// path ("/ORUM_1/A.PCM") -> Blob, and folder path -> its entries' names;
// each folder's names in the order of the search, once asked for.
let files = new Map();
let folders = new Map([["/", new Set()]]);
let sorted = new Map();
let picked = new Map(); // Blob -> its index among the picked files, as the page names them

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

function setFiles(list, relay) {
  files = new Map();
  folders = new Map([["/", new Set()]]);
  sorted = new Map();
  picked = new Map(list.map((f, k) => [f.blob, k]));
  for (const f of list) addPath(f.path, f.blob);
  if (relay) relayed = Promise.resolve(true);
}

// ---- the bytes of the picked files: read here, or by the page --------------------

// A worker whose origin is opaque (a blob: worker of a page opened from
// file://) cannot read any Blob in WebKit: every way fails with a
// NotReadableError, while the page reads the same File.  One read of a
// tiny Blob of the worker's own tells; the page then reads the slices for
// the worker and hands over their bytes.
let relayed = new Blob([new Uint8Array(1)]).arrayBuffer().then(() => false, () => true);
const relayWaits = new Map(); // key -> {resolve, reject} of a read the page does
let relayKey = 0;

// The bytes of `parts` ([path, blob, start, end]) one after another.
async function bytesOf(parts) {
  if (await relayed) {
    const key = ++relayKey;
    return new Promise((resolve, reject) => {
      relayWaits.set(key, {resolve, reject});
      self.postMessage({type: "read", key, parts: parts.map(([, b, at, end]) => [picked.get(b), at, end])});
    });
  }
  const blob = parts.length === 1 ? parts[0][1].slice(parts[0][2], parts[0][3])
    : new Blob(parts.map(([, b, at, end]) => (at === 0 && end === b.size ? b : b.slice(at, end))));
  return blob.arrayBuffer();
}

// The page's answer to a read asked of it: the bytes, or the browser's reason.
function relayAnswer(msg) {
  const wait = relayWaits.get(msg.key);
  if (!wait) return;
  relayWaits.delete(msg.key);
  if (msg.bytes) wait.resolve(msg.bytes);
  else wait.reject(Object.assign(new Error(msg.message), {name: msg.name}));
}

// ---- reads in windows, fetched ahead -----------------------------------------------

// A worker reads a picked file only asynchronously (Blob.arrayBuffer) or
// through FileReaderSync, which hands one slice at a time at 300 to 550
// MB/s.  Slices asked for asynchronously come side by side, at about
// 1 GB/s with three in flight, so the tool waits for its reads with its
// stack unwound, and the worker may ask for the next windows of a file
// while the tool works on this one.  A small file is fetched with the ones
// after it in one slice of them all (a batch reads thousands of them), and
// the runs after it may be fetched ahead too.
const WINDOW = 8 << 20;
const SMALL = 1 << 20;
// Six windows ahead take the batches' run of a 1 GB disc from 3.3 to 2.5 s
// in headless Chromium (three measured no faster than none), and the peak
// of the tab from 500 to 540 MiB.  (The ZIP files that Chromium lost from
// its Blob store with reads ahead in the batches were lost by a browser
// started just before the run, with them or without.)
const AHEAD = 6; // windows (or runs of small files) in flight ahead of the one read
const HELD = AHEAD + 2; // slices held in all, the oldest dropped first
let slices = []; // {parts: [{path, at, end, bytes (null while on its way)}], ready, next}
let waiting = null; // what the last read that came back empty waits for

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

// Starts fetching `parts` ([path, blob, start, end]) as one slice, a window
// for each part, all ready when the slice has come.  `next`, if given, is
// called when the slice is first read; `after` is kept with it.
function fetchParts(parts, next, after) {
  const got = {parts: parts.map(([path, , at, end]) => ({path, at, end, bytes: null})), next, after};
  // A file gone or changed since it was chosen fails the slice that holds
  // it: each file of the slice is then fetched alone, and the reads of the
  // one that fails again come short, with the browser's reason.
  const alone = (w, b) => bytesOf([[w.path, b, w.at, w.end]]).then((buffer) => {
    w.bytes = new Uint8Array(buffer);
  }, (err) => {
    w.bytes = new Uint8Array(0);
    w.failed = err && err.name ? err.name + (err.message ? ": " + err.message : "") : String(err);
  });
  got.ready = bytesOf(parts).then((buffer) => {
    let from = 0;
    for (const w of got.parts) {
      w.bytes = new Uint8Array(buffer, from, w.end - w.at);
      from += w.end - w.at;
    }
  }, () => Promise.all(got.parts.map((w, k) => alone(w, parts[k][1]))));
  for (const w of got.parts) w.slice = got;
  slices.push(got);
  while (slices.length > HELD) slices.shift();
  return got.parts[0];
}

// The small files of `folder` from its `from`-th name on, in the order of
// the search, up to a window's worth of the part of each that `part(blob)`
// gives ([start, end]), and at most RUN of them: each file in a slice costs
// the browser an opening of its own, and runs side by side open theirs side
// by side.  `next` is the index of the name after the run.
const RUN = 128;

function smallRun(folder, from, part) {
  const names = sortedNames(folder);
  const base = folder === "/" ? "/" : folder + "/";
  const run = [];
  let total = 0;
  let i = from;
  for (; i < names.length && run.length < RUN; ++i) {
    const blob = files.get(base + names[i]);
    if (!blob) continue;
    const [start, end] = part(blob);
    if (blob.size > SMALL || (run.length && total + end - start > WINDOW)) break;
    run.push([base + names[i], blob, start, end]);
    total += end - start;
  }
  return {run, next: i};
}

// A small file is read with the ones after it: whole, when the tool reads
// it from its start (a batch), or only as far from each one's end as it
// asks of this one (the listing looks at the last byte of every voice file:
// 2,000 bytes in a few reads, not 200 MB).  When a run is first read, the
// runs after it are asked for, AHEAD of them.
function fetchSmall(path, blob, pos) {
  const slash = path.lastIndexOf("/");
  const folder = slash <= 0 ? "/" : path.slice(0, slash);
  const tail = blob.size - pos;
  const part = pos === 0 ? (b) => [0, b.size] : (b) => [Math.max(0, b.size - tail), b.size];
  const fetchRun = (from) => {
    const got = smallRun(folder, from, part);
    if (!got.run.length) return null;
    const first = find(got.run[0][0], got.run[0][2]);
    return first || fetchParts(got.run, () => {
      for (let k = 0, at = got.next; k < AHEAD && at < sortedNames(folder).length; ++k) {
        const w = fetchRun(at);
        if (!w) break;
        at = w.slice.after;
      }
    }, got.next);
  };
  const w = fetchRun(sortedNames(folder).indexOf(path.slice(slash + 1)));
  return w && w.path === path ? w : fetchParts([[path, blob, 0, blob.size]]);
}

function find(path, pos) {
  for (const s of slices) {
    for (const w of s.parts) if (w.path === path && pos >= w.at && pos < w.end) return w;
  }
  return null;
}

// The window that holds byte `pos` of the file at `path`, fetched if need
// be, with the windows after it asked for ahead of the tool.
function windowAt(path, blob, pos) {
  let w = find(path, pos);
  if (!w) {
    w = blob.size <= SMALL ? fetchSmall(path, blob, pos)
      : fetchParts([[path, blob, pos, Math.min(blob.size, pos + WINDOW)]]);
  }
  if (w.slice.next) { // the first read of a run: the next run is fetched now
    const next = w.slice.next;
    w.slice.next = null;
    next();
  }
  if (blob.size > SMALL) {
    let end = w.end;
    for (let k = 0; k < AHEAD && end < blob.size; ++k) {
      const later = find(path, end) || fetchParts([[path, blob, end, Math.min(blob.size, end + WINDOW)]]);
      end = later.end;
    }
  }
  return w;
}

// Copies into `dest` the bytes of the file at `path` from `at`: their
// count (fewer at the file's end, or where the browser could not read the
// file: `failure()` then names why), or -1 while a window of them is on its
// way; `wait()` then waits for it.
let lastFailure = ""; // why the last read came short, if the browser said

function failure() {
  return lastFailure;
}

function readAt(path, at, dest) {
  lastFailure = "";
  const blob = files.get(path);
  if (!blob) return 0;
  let got = 0;
  while (got < dest.length && at + got < blob.size) {
    const w = windowAt(path, blob, at + got);
    if (!w.bytes) {
      waiting = w.slice.ready;
      return -1;
    }
    if (w.failed) {
      lastFailure = w.failed;
      break;
    }
    const from = at + got - w.at;
    const n = Math.min(dest.length - got, w.bytes.length - from);
    dest.set(w.bytes.subarray(from, from + n), got);
    got += n;
  }
  return got;
}

function wait() {
  const w = waiting;
  waiting = null;
  return w || Promise.resolve();
}

// ---- what the tool's platform layer calls --------------------------------------

// A WAV file's bytes after its head stay here as they come until the file
// is committed: the last PIECE of them in one buffer kept from file to file
// and run to run, the ones before in Blobs of PIECE bytes, so that a big
// file is not all held here.
const PIECE = 4 << 20;
let fileBytes = null;

function wavBody() {
  fileBytes = fileBytes || new Uint8Array(PIECE);
  const body = {blobs: [], held: 0, size: 0};
  body.add = (view) => {
    for (let at = 0; at < view.length;) {
      if (body.held === PIECE) {
        body.blobs.push(new Blob([fileBytes]));
        body.held = 0;
      }
      const n = Math.min(view.length - at, PIECE - body.held);
      fileBytes.set(view.subarray(at, at + n), body.held);
      body.held += n;
      body.size += n;
      at += n;
    }
  };
  body.tail = () => fileBytes.subarray(0, body.held); // the bytes after the Blobs
  return body;
}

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

// Each WAV file to the page on its own (a voice to hear, a folder to save
// into): its head, its Blobs and its last bytes, the arrays moved.
function wavFiles(box) {
  return {
    commit(file, head, crc) {
      const tail = file.body.tail().slice();
      box.send({type: "wav", path: file.path, parts: [head, ...file.body.blobs, tail], crc,
                size: head.length + file.body.size}, [head.buffer, tail.buffer],
               head.length + tail.length);
    },
    finish() {},
  };
}

// The WAV files as the entries of the page's ZIP file, written here: each
// entry, its local header first, is copied into one buffer of STAGE bytes,
// used again and again, which goes into a Blob when it is full and when a
// batch goes to the page.  So a WAV file's bytes are copied out of the
// module's memory into buffers that are not new, then once into the
// browser's store: an array of its own for every piece of 7,001 files left
// the collector a gigabyte to free, and the tab's memory climbed while it
// waited.  A batch holds whole entries only, so the ZIP file that the page
// ends after it (Cancel) holds no half-written entry.
const STAGE = 8 << 20;
let stage = null; // the entries being written, kept from run to run

function zipEntries(box) {
  stage = stage || new Uint8Array(STAGE);
  const utf8 = new TextEncoder();
  let used = 0; // bytes of the stage written
  let parts = []; // Blobs of whole entries and of big files' pieces, in order
  let entries = []; // the entries in `parts` and in the stage
  let since = Date.now();

  const stageToBlob = () => {
    if (used) parts.push(new Blob([stage.subarray(0, used)]));
    used = 0;
  };
  const put = (bytes) => {
    for (let at = 0; at < bytes.length;) {
      if (used === STAGE) stageToBlob();
      const n = Math.min(bytes.length - at, STAGE - used);
      stage.set(bytes.subarray(at, at + n), used);
      used += n;
      at += n;
    }
  };
  const send = () => {
    stageToBlob();
    if (entries.length) box.send({type: "zip", parts, entries}, [], BATCH);
    parts = [];
    entries = [];
    since = Date.now();
  };
  return {
    commit(file, head, crc) {
      const name = file.path.slice(1); // the WAV files go into the worker's root
      const size = head.length + file.body.size;
      const when = ZipOut.dosTime(new Date());
      put(ZipOut.localHeader(utf8.encode(name), size, crc, when));
      put(head);
      if (file.body.blobs.length) {
        stageToBlob();
        parts.push(...file.body.blobs);
      }
      put(file.body.tail());
      entries.push({name, size, crc, when});
      if (parts.length || Date.now() - since >= TICK) send();
    },
    finish: send,
  };
}

// Every MADE bytes of WAV files made, the page is told how far the run
// is, and of which file, at once: a big file moves the progress too.
const MADE = 1 << 20;

function bridge(box, zip) {
  const wavs = zip ? zipEntries(box) : wavFiles(box);
  let file = null; // {path, body} of the WAV file being made
  let made = 0; // bytes of WAV files made in this run
  let told = 0;
  return {
    kind(path) {
      return files.has(path) ? 1 : folders.has(path) ? 2 : 0;
    },
    size(path) {
      const b = files.get(path);
      return b ? b.size : 0;
    },
    read: readAt,
    wait,
    failure,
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
      file = {path, body: wavBody()};
    },
    wavPiece: (view) => {
      file.body.add(view);
      made += view.length;
      if (made - told >= MADE) {
        told = made;
        box.send({type: "made", bytes: made, path: file.path}, [], BATCH);
      }
    },
    wavEnd(head, crc) {
      if (head) wavs.commit(file, head, crc); // committed: every byte has come
      file = null;
    },
    finish: () => wavs.finish(),
  };
}

// The arguments of a command line as UTF-8, each ended by a zero byte.
function packed(args) {
  const utf8 = args.map((a) => new TextEncoder().encode(a + "\0"));
  const out = new Uint8Array(utf8.reduce((n, a) => n + a.length, 0));
  utf8.reduce((at, a) => (out.set(a, at), at + a.length), 0);
  return out;
}

// The tool's wasm, compiled once for all the runs of this worker; each
// run's module gets an instance of its own.
let compiled = null;

function instantiateWasm(imports, receive) {
  compiled = compiled || WebAssembly.compile(Uint8Array.from(atob(ORUM_WASM), (c) => c.charCodeAt(0)));
  compiled.then((m) => WebAssembly.instantiate(m, imports)).then((instance) => receive(instance));
  return {}; // the exports come through `receive`
}

// Runs `call(module)` on a fresh instance of the tool, its WAV files as
// the entries of a ZIP file if `zip`, its reasons in the page's language
// `lang` ("en", "ja"); its status.
async function withTool(post, {answers, zip, lang}, call) {
  slices = []; // a run reads the files as they are now
  const input = new TextEncoder().encode(answers || "");
  let next = 0;
  const box = outbox(post);
  const orum = bridge(box, zip);
  const mod = await OrumVoice({
    orum,
    instantiateWasm,
    stdin: () => (next < input.length ? input[next++] : null),
    print: () => {},
    printErr: () => {},
  });
  mod.ccall("orum_set_language", null, ["number"], [lang === "ja" ? 1 : 0]);
  try {
    return await call(mod);
  } catch (e) {
    if (e && e.name === "ExitStatus") return e.status;
    throw e;
  } finally {
    orum.finish();
    box.flush();
  }
}

async function handle(msg, post) {
  switch (msg.op) {
  case "files":
    setFiles(msg.list, msg.relay);
    return 0;
  case "run": // the command line: --list, --pcm, --movie, --disc4=...; zip: the WAV files as entries
    return withTool(post, msg, (m) => m.ccall("orum_cli", "number", ["array", "number"],
      [packed(msg.args), msg.args.length], {async: true}));
  case "one": // a PCM file of the disc (voice 0), or one voice of a movie file
    return withTool(post, {lang: msg.lang}, (m) => m.ccall("orum_convert_one", "number",
      ["string", "string", "number", "number"], [msg.disc, msg.name, msg.voice, msg.rate],
      {async: true}));
  default:
    throw new Error("unknown request " + msg.op);
  }
}

if (typeof self !== "undefined" && typeof self.postMessage === "function" &&
    typeof module === "undefined") {
  // One request at a time, in the order they came, as before the tool
  // waited for its reads: a request that comes while the tool waits is
  // taken up when it has ended.
  let queue = Promise.resolve();
  const take = async (e) => {
    const post = (m, transfer) => self.postMessage({...m, id: e.data.id}, transfer || []);
    try {
      const status = await handle(e.data, post);
      post({type: "done", status});
    } catch (err) {
      post({type: "done", status: -1, crash: String(err && err.stack || err)});
    }
  };
  self.onmessage = (e) => {
    if (e.data.op === "bytes") relayAnswer(e.data); // the run waits for it: not queued
    else queue = queue.then(() => take(e));
  };
} else if (typeof module !== "undefined") {
  module.exports = {handle, setFiles, readAt};
}
