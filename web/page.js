// The page: the player gives the disc, sees what it holds, hears a voice,
// and saves them all.  The tool itself runs in a worker (its source is put
// into this page as WORKER_SOURCE when the page is built): the list is its
// --list, the saving its --pcm/--movie run, so the page shows what the
// command line would write, byte for byte.
"use strict";

const $ = (id) => document.getElementById(id);
const sjis = new TextDecoder("shift_jis");
const REFUSED = /\.(chd|cso|zso|zip|7z|rar|gz|xz|bz2|tar|dmg|cdi|b5t|b6t|isz|daa|uif|pdi)$/i;

let playing = null; // the URL of the WAV file being played
let lang = (navigator.language || "en").toLowerCase().startsWith("ja") ? "ja" : "en";
let T = TEXTS[lang];

// ---- the words of the page ------------------------------------------------------

function applyTexts() {
  T = TEXTS[lang];
  document.documentElement.lang = lang;
  document.title = T.title;
  for (const el of document.querySelectorAll("[id^=t-]")) {
    const text = T[el.id.slice(2)];
    if (typeof text === "string") el.textContent = text;
  }
  for (const key of ["name", "seconds", "voices", "play"]) {
    for (const el of document.querySelectorAll(".t-" + key)) el.textContent = T[key];
  }
  $("save-zip").textContent = T.saveZip;
  $("save-folder").textContent = T.saveFolder;
  $("cancel").textContent = T.cancel;
  $("wave").setAttribute("aria-label", T.wave);
  $("audio").setAttribute("aria-label", T.player);
  $("lang").value = lang;
  if (disc) showDiscName();
  if (!playing) $("now").textContent = T.nowPlaying;
  if (listing) showListing();
}

// ---- the worker ------------------------------------------------------------------

const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], {type: "text/javascript"}));
let worker = null;
let picked = []; // [{path, blob}]
let nextId = 1;
const pending = new Map();

function startWorker() {
  worker = new Worker(workerUrl);
  worker.onmessage = (e) => {
    if (e.data.type === "read") {
      readFor(worker, e.data);
      return;
    }
    const job = pending.get(e.data.id);
    if (!job) return;
    if (e.data.type === "done") {
      pending.delete(e.data.id);
      job.resolve(e.data);
    } else if (e.data.type === "batch") {
      for (const m of e.data.list) job.each(m);
    } else {
      job.each(e.data);
    }
  };
  worker.postMessage({op: "files", id: 0, list: picked, relay: FORCE_RELAY});
}

// Reads the slices that the worker asks for ([index of the picked file,
// start, end]) where it cannot read Blobs itself, and hands it their bytes,
// or the browser's reason.
const FORCE_RELAY = !!window.orumReadRelay; // the relay tried where it is not needed
async function readFor(to, ask) {
  try {
    const blob = new Blob(ask.parts.map(([k, at, end]) => picked[k].blob.slice(at, end)));
    const bytes = await blob.arrayBuffer();
    to.postMessage({op: "bytes", key: ask.key, bytes}, [bytes]);
  } catch (e) {
    to.postMessage({op: "bytes", key: ask.key, name: e && e.name || "Error", message: String(e && e.message || e)});
  }
}

// Sends `msg` to the worker, the tool to tell its reasons in the page's
// language; `each` sees every message before the end.
function ask(msg, each) {
  const id = nextId++;
  return new Promise((resolve) => {
    pending.set(id, {resolve, each: each || (() => {})});
    worker.postMessage({...msg, id, lang});
  });
}

// Stops whatever the worker does, at once, and starts another.
function stopWorker() {
  worker.terminate();
  for (const job of pending.values()) job.resolve({type: "done", status: -1, stopped: true});
  pending.clear();
  startWorker();
}

// Runs the command line with `args`: its status, standard output as bytes
// and standard error as text; `onWav` takes each WAV file made, or with
// `zip` each batch of them written as the entries of a ZIP file, and how
// far the run is ("made": the bytes of WAV files made, and of which file).
async function run(args, onWav, zip) {
  const out = [];
  let err = "";
  const done = await ask({op: "run", args, zip: !!zip}, (m) => {
    if (m.type === "out" && m.fd === 1) {
      out.push(m.bytes);
    } else if (m.type === "out") {
      err += new TextDecoder().decode(m.bytes);
    } else if ((m.type === "wav" || m.type === "zip" || m.type === "made") && onWav) {
      onWav(m);
    }
  });
  const bytes = new Uint8Array(await new Blob(out).arrayBuffer());
  said(args, bytes, err);
  return {status: done.status, stopped: done.stopped, crash: done.crash, bytes, err};
}

// The console's words, with the paths as the player gave them.
function said(args, bytes, err) {
  const shown = bytes.length > 4000 ? bytes.subarray(bytes.length - 4000) : bytes;
  const words = args.map((a) => given(a.replace(/^(--[\w-]+=)\//, "$1")));
  $("said").textContent += "$ orum-voice " + words.join(" ") + "\n" + given(sjis.decode(shown) + err) + "\n";
}

// ---- giving the disc ---------------------------------------------------------------

let disc = "";
let listing = null;

function problems(list) {
  $("problem-list").replaceChildren(...list.map((p) => {
    const li = document.createElement("li");
    li.textContent = p;
    return li;
  }));
  $("problems").hidden = list.length === 0;
}

// The worker keeps the picked files under one root: "/game.cue", and a
// folder's files as "/disc/ORUM_1/A.PCM".  A path of it begins a reason, or
// follows a space, a colon, a quote or a bracket.
const ROOT_SLASH = /(^|[\s:"'(\[])\/(?=[^\s/])/g;

// `path` of the worker as the player gave it: the file's name, or its path
// inside the folder given ("game.cue", "disc/ORUM_1/A.PCM").
function given(path) {
  return path.replace(ROOT_SLASH, "$1");
}

// What the player's words are for the tool's reasons on standard error.
function reasons(err) {
  const list = [];
  for (const line of err.split("\n")) {
    // A file named again by the reason after it ("disc.bin: disc.bin: No
    // such file"), where the command line gives its full path, once.
    const text = given(line.replace(/^orum-voice: /, "").trim()).replace(/(^|: )([^:]+): \2: /, "$1$2: ");
    if (!text) continue;
    list.push(text);
    const missing = /(?:^|: )([^:]*[^/:]): (?:No such file or directory|ENOENT)/.exec(text);
    if (missing) list.push(T.missing(missing[1].slice(missing[1].lastIndexOf("/") + 1)));
  }
  if (REFUSED.test(disc)) list.push(T.refused);
  return list;
}

const VOICE = /\.(pcm|epk)$/i;
const SHEET = /\.(cue|ccd|mds|toc)$/i;
const IMAGE = /\.(iso|nrg|bin|img|mdf)$/i;

// The DISC of the command line among the picked files: a folder holding
// voice files, else the rip's sheet or descriptor, else its image.
function chooseDisc(list) {
  const folderOf = (p) => p.slice(0, Math.max(p.lastIndexOf("/"), 0)) || "/";
  const voiceFolders = list.filter((f) => VOICE.test(f.path)).map((f) => folderOf(f.path));
  if (voiceFolders.length) {
    return voiceFolders.sort((a, b) => a.split("/").length - b.split("/").length)[0];
  }
  const by = (re) => list.filter((f) => re.test(f.path)).sort((a, b) => b.blob.size - a.blob.size);
  const pick = by(SHEET)[0] || by(IMAGE)[0] || by(REFUSED)[0] ||
               [...list].sort((a, b) => b.blob.size - a.blob.size)[0];
  return pick ? pick.path : "";
}

// Loose voice files given (one or several, with no folder): the disc is
// the root they lie in, and only the batches of the kinds given run, as
// the command line runs only the batch of the one voice file it is given.
function loose() {
  return disc === "/";
}

// What was given: "Disc: game.cue" once it is read as a disc, else
// "Given: notes.txt".
function showDiscName() {
  const read = !listing || listing.pcm.length + listing.movie.length > 0;
  $("disc-name").textContent = (read ? T.discName : T.givenName)(discLabel());
}

function discLabel() {
  if (!loose()) return given(disc);
  const voices = picked.filter((f) => VOICE.test(f.path));
  return voices.length === 1 ? given(voices[0].path) : T.voiceFiles(voices.length);
}

async function give(list) {
  if (!list.length) return;
  picked = list;
  disc = chooseDisc(list);
  listing = null; // not yet read
  worker.postMessage({op: "files", id: 0, list: picked, relay: FORCE_RELAY});
  showDiscName();
  await listDisc();
}

function rateArgs() {
  return $("disc4").checked ? ["--disc4=" + disc] : [];
}

async function listDisc() {
  $("status").textContent = T.reading;
  const r = await run(["--list", ...rateArgs(), disc]);
  $("status").textContent = "";
  listing = parseList(new TextDecoder().decode(r.bytes));
  const found = listing.pcm.length + listing.movie.length;
  const why = reasons(r.err);
  if (found === 0 && r.status === 0) why.push(T.nothing);
  problems(why);
  showDiscName();
  $("listing").hidden = found === 0;
  $("save").hidden = found === 0;
  showListing();
}

// The lines of --list: kind, name, size, then for a PCM file its WAV's name
// and seconds, for a movie file its voices, their rate and seconds.
function parseList(text) {
  const out = {pcm: [], movie: []};
  for (const line of text.split("\n")) {
    const f = line.split("\t");
    if (f[0] === "PCM" && f.length >= 5) {
      out.pcm.push({name: f[1], size: +f[2], wav: f[3], seconds: f[4]});
    } else if (f[0] === "EPK" && f.length >= 6) {
      out.movie.push({name: f[1], size: +f[2], voices: +f[3], rate: +f[4], seconds: f[5]});
    }
  }
  return out;
}

function cell(text, cls) {
  const td = document.createElement("td");
  td.textContent = text;
  if (cls) td.className = cls;
  return td;
}

function button(text, label, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "small";
  b.textContent = text;
  b.setAttribute("aria-label", label);
  b.addEventListener("click", action);
  return b;
}

// The WAV file of the `k`-th voice of the movie file `name`, as the batch
// names it: E001.EPK -> E001_01.WAV.
function voiceName(name, k) {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name) + "_" + String(k).padStart(2, "0") + ".WAV";
}

// A chooser of the voices of the movie file `f`, and its Play button; the
// voice `was` chosen before, if any.
function voiceChooser(f, was) {
  const choose = document.createElement("select");
  choose.setAttribute("aria-label", T.voiceOf(f.name));
  for (let k = 1; k <= f.voices; ++k) {
    choose.append(new Option(voiceName(f.name, k), String(k)));
  }
  choose.dataset.file = f.name;
  if (was && +was <= f.voices) choose.value = was;
  const play = button("▶ " + T.play, T.playVoiceOf(f.name), () => playVoice(f, +choose.value));
  return [choose, " ", play];
}

// A length of `seconds`: "6.00", or from a minute on "23:48.00".
function length(seconds) {
  const s = +seconds;
  if (s < 60) return s.toFixed(2);
  return Math.floor(s / 60) + ":" + (s % 60).toFixed(2).padStart(5, "0");
}

// The listing in its tables; the voice chosen beside each movie file stays
// chosen when the listing is shown again (disc 4 ticked, the language).
function showListing() {
  const chosen = new Map([...$("movie-table").querySelectorAll("select")].map((s) => [s.dataset.file, s.value]));
  const pcm = listing.pcm.map((f) => {
    const tr = document.createElement("tr");
    const td = document.createElement("td");
    td.append(button("▶ " + T.play, T.playName(f.name), () => playPcm(f)));
    tr.append(cell(f.name), cell(length(f.seconds), "n"), td);
    return tr;
  });
  $("pcm-table").tBodies[0].replaceChildren(...pcm);
  const movie = listing.movie.map((f) => {
    const tr = document.createElement("tr");
    const td = document.createElement("td");
    if (f.voices > 0) td.append(...voiceChooser(f, chosen.get(f.name)));
    tr.append(cell(f.name), cell(String(f.voices), "n"), cell(length(f.seconds), "n"), td);
    return tr;
  });
  $("movie-table").tBodies[0].replaceChildren(...movie);
  $("pcm-table").hidden = pcm.length === 0;
  $("movie-table").hidden = movie.length === 0;
}

// ---- hearing a voice ------------------------------------------------------------------

// Makes the WAV file of one voice on demand: the PCM file `name` (voice
// 0), or the `voice`-th voice of the movie file `name`; it is played, its
// waveform drawn.  `shown` is the WAV file's name while it is made.
// It is told beside the player, not in the saving's status; while a save
// runs, the worker makes it when the save is done, and the player is told.
async function playOne(name, voice, shown) {
  const wavs = [];
  let err = "";
  $("now").textContent = saving ? T.playWaits(shown) : T.making(shown);
  const done = await ask({op: "one", disc, name, voice, rate: $("disc4").checked ? 18000 : 22050},
    (m) => {
      if (m.type === "wav") wavs.push(m);
      if (m.type === "out" && m.fd === 2) err += new TextDecoder().decode(m.bytes);
    });
  if (done.stopped) { // the save was cancelled, and the worker with it
    $("now").textContent = T.nowPlaying;
    return;
  }
  if (err || done.status !== 0) problems(reasons(err));
  if (wavs.length) await play(new Blob(wavs[0].parts, {type: "audio/wav"}), shown);
}

function playPcm(f) {
  return playOne(f.name, 0, f.wav);
}

function playVoice(f, k) {
  return playOne(f.name, k, voiceName(f.name, k));
}

async function play(blob, name) {
  $("wave").hidden = false; // no empty box before the first voice
  if (playing) URL.revokeObjectURL(playing);
  playing = URL.createObjectURL(blob);
  $("audio").src = playing;
  $("now").textContent = name;
  drawWave(new DataView(await blob.arrayBuffer()));
  await $("audio").play().catch(() => {});
}

// The samples of a 16-bit mono WAV file, as the least and greatest of each
// column of the canvas.
function drawWave(wav) {
  const canvas = $("wave");
  const g = canvas.getContext("2d");
  const w = canvas.width;
  const h = canvas.height;
  g.fillStyle = "#fff";
  g.fillRect(0, 0, w, h);
  g.fillStyle = "#0a58ca";
  const count = Math.max(0, Math.floor((wav.byteLength - 44) / 2));
  for (let x = 0; x < w && count > 0; ++x) {
    let lo = 0;
    let hi = 0;
    const end = Math.floor((x + 1) * count / w);
    for (let i = Math.floor(x * count / w); i < end; ++i) {
      const s = wav.getInt16(44 + 2 * i, true);
      lo = Math.min(lo, s);
      hi = Math.max(hi, s);
    }
    const top = h / 2 - hi * h / 65536;
    g.fillRect(x, top, 1, Math.max(1, (hi - lo) * h / 65536));
  }
}

// ---- saving them all ---------------------------------------------------------------------

let saving = null;

function downloadSink(name) {
  const parts = [];
  return {
    write: async (batch) => { parts.push(new Blob(batch)); },
    close: async () => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob(parts, {type: "application/zip"}));
      a.download = name;
      document.body.append(a);
      a.click();
      a.remove();
    },
  };
}

// The ZIP file's name: the disc's, as the command line names the folder
// of each disc ("game.cue" -> game.zip, a lone E001.EPK -> E001.zip).
function zipName() {
  const voices = picked.filter((f) => VOICE.test(f.path));
  const named = loose() ? (voices.length === 1 ? voices[0].path : "") : disc;
  const last = named.slice(named.lastIndexOf("/") + 1);
  const dot = last.lastIndexOf(".");
  const base = dot > 0 ? last.slice(0, dot) : last;
  return (base && base !== "." && base !== ".." ? base : "orum-voice") + ".zip";
}

async function zipTarget() {
  const name = zipName();
  if (window.showSaveFilePicker) {
    const handle = await window.showSaveFilePicker({suggestedName: name,
      types: [{description: "ZIP", accept: {"application/zip": [".zip"]}}]});
    const out = await handle.createWritable();
    return zipInto(new ZipOut({write: (batch) => out.write(new Blob(batch)), close: () => out.close()}),
                   handle.name || name, () => (out.abort ? out.abort() : out.close()));
  }
  return zipInto(new ZipOut(downloadSink(name)), name, async () => {});
}

// The worker writes the ZIP file's entries; `zip` takes them a batch at a
// time (`m.entries`, written in `m.parts`).  `drop` ends a ZIP file that
// nothing went into: nothing is offered.
function zipInto(zip, name, drop) {
  return {zip: true, where: T.inZip(name), put: (m) => zip.addWritten(m.parts, m.entries),
          end: () => zip.finish(), drop};
}

async function folderTarget() {
  const root = await window.showDirectoryPicker({mode: "readwrite"});
  return {
    zip: false,
    where: T.inFolder(root.name || ""),
    drop: async () => {},
    put: async (w) => {
      const name = w.path.slice(1); // the WAV files go into the worker's root
      let dir = root;
      const parts = name.split("/");
      for (const p of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(p, {create: true});
      const file = await dir.getFileHandle(parts[parts.length - 1], {create: true});
      const out = await file.createWritable(); // the file takes the bytes only on close
      await out.write(new Blob(w.parts));
      await out.close();
    },
    end: async () => {},
  };
}

async function saveAll(toFolder) {
  const pcm = $("save-pcm").checked && !(loose() && !listing.pcm.length);
  const movie = $("save-movie").checked && !(loose() && !listing.movie.length);
  if (!pcm && !movie) {
    $("status").textContent = T.none;
    return;
  }
  let target;
  try {
    target = toFolder ? await folderTarget() : await zipTarget();
  } catch (e) {
    // An AbortError is the player closing the picker; anything else is told.
    if (!e || e.name !== "AbortError") $("status").textContent = T.notWritten(String(e && e.message || e));
    return;
  }
  // The progress counts the bytes of the WAV files, as the listing's
  // seconds foretell them: a long file moves it as it is made.
  const rate = $("disc4").checked ? 18000 : 22050;
  const total = (pcm ? listing.pcm.reduce((n, f) => n + 2 * rate * f.seconds, 0) : 0) +
                (movie ? listing.movie.reduce((n, f) => n + 2 * f.rate * f.seconds, 0) : 0);
  saving = {cancelled: false, written: 0};
  const job = saving;
  let queue = Promise.resolve();
  $("status").textContent = ""; // the last save's words are not this one's
  problems([]);
  setBusy(true);
  $("cancel").focus(); // the button pressed is disabled while it saves
  $("bar").max = Math.max(Math.round(total), 1);
  $("bar").value = 0;
  const onWav = (m) => { // a WAV file, or a batch of them as ZIP entries, or how far it is
    if (m.type === "made") {
      $("bar").value = Math.min(m.bytes, $("bar").max);
      $("status").textContent = T.writing(m.path.slice(1));
      return;
    }
    const count = m.entries ? m.entries.length : 1;
    const name = m.entries ? m.entries[count - 1].name : m.path.slice(1);
    queue = queue.then(async () => {
      if (job.cancelled) return;
      $("status").textContent = T.writing(name);
      await target.put(m);
      job.written += count;
    });
  };
  const args = [...(pcm ? ["--pcm"] : []), ...(movie ? ["--movie"] : []), ...rateArgs(), disc];
  job.run = run(args, onWav, target.zip);
  const r = await job.run;
  let failed = null;
  try {
    await queue;
    await (job.written === 0 ? target.drop() : target.end()); // nothing made: nothing offered
  } catch (e) {
    failed = T.notWritten(String(e && e.message || e));
  }
  setBusy(false);
  saving = null;
  $(toFolder ? "save-folder" : "save-zip").focus();
  if (failed) {
    $("status").textContent = failed;
    problems([failed, ...reasons(r.err)]);
    return;
  }
  if (job.cancelled) {
    $("status").textContent = job.written ? T.cancelled(job.written, target.where) : T.cancelledNothing;
    return;
  }
  $("bar").value = $("bar").max;
  $("status").textContent = job.written === 0 ? T.savedNothing
    : T.saved(job.written, target.where) + (r.status === 0 ? "" : " " + T.failedFiles);
  problems(reasons(r.err));
}

function cancel() {
  if (!saving) return;
  saving.cancelled = true;
  stopWorker();
}

function setBusy(busy) {
  $("cancel").disabled = !busy;
  $("save-zip").disabled = busy;
  $("save-folder").disabled = busy;
}

// ---- the files given: picked, dropped, a folder or the rip's files ------------------------

function fromInput(input) {
  return [...input.files].map((f) => ({path: "/" + (f.webkitRelativePath || f.name), blob: f}));
}

async function entryFiles(entry, path, out) {
  if (entry.isFile) {
    const file = await new Promise((ok, no) => entry.file(ok, no));
    out.push({path: path + "/" + entry.name, blob: file});
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((ok, no) => reader.readEntries(ok, no));
    if (!batch.length) break;
    for (const e of batch) await entryFiles(e, path + "/" + entry.name, out);
  }
}

async function fromDrop(dt) {
  const out = [];
  const entries = [...dt.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
  if (!entries.length) return [...dt.files].map((f) => ({path: "/" + f.name, blob: f}));
  for (const e of entries) await entryFiles(e, "", out);
  return out;
}

function wire() {
  // The reasons shown stay in the language they were told in; the tool
  // tells those of the next run in the new one.
  $("lang").addEventListener("change", () => { lang = $("lang").value; applyTexts(); });
  for (const id of ["pick-folder", "pick-files"]) {
    $(id).addEventListener("change", () => give(fromInput($(id))));
  }
  for (const label of document.querySelectorAll("label.button")) {
    label.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); $(label.htmlFor).click(); }
    });
  }
  const drop = $("drop");
  drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", async (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    give(await fromDrop(e.dataTransfer));
  });
  $("disc4").addEventListener("change", () => { if (disc) listDisc(); });
  $("save-zip").addEventListener("click", () => saveAll(false));
  $("save-folder").addEventListener("click", () => saveAll(true));
  $("save-folder").hidden = !window.showDirectoryPicker;
  $("cancel").addEventListener("click", cancel);
}

startWorker();
wire();
applyTexts();
