// Drives orum-voice.html in Debian's headless Chromium, opened from file://,
// over the sample disc as a folder and as every kind of rip, and checks that
// the ZIP files it saves hold byte for byte the WAV files of the native tool;
// that a refused rip, a cut image and a missing companion are told; that
// Cancel leaves only whole entries; that nothing is asked of the network;
// that a voice plays and its waveform is drawn; that a folder whose
// subfolder holds voice files too is read from its root, that the reads of
// a movie file across the ends of the worker's windows give the native
// tool's bytes, and that the ZIP file's entries are dated now; and saves a
// screenshot of the listed disc in each language.
//
//   node page_test.js PAGE TOOL WORK [SHOTS]
//
// PAGE the built orum-voice.html, TOOL the native orum-voice, WORK a fresh
// folder for the discs and the downloads, SHOTS where the screenshots go.
"use strict";

const assert = require("assert");
const cp = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [PAGE, TOOL, WORK, SHOTS = WORK] = process.argv.slice(2).map((p) => path.resolve(p));
const ROOT = path.resolve(__dirname, "../..");
const STEP_MS = 60000; // any one wait of the page
const PAGE_URL = "file://" + PAGE;

// The whole run has a time limit of its own, so that a hung page fails.
setTimeout(() => { console.error("page_test: timed out"); process.exit(1); }, 15 * 60000).unref();

function sh(cmd, args, opts) {
  return cp.execFileSync(cmd, args, {stdio: ["ignore", "pipe", "pipe"], ...opts});
}

function chromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    for (const dir of (process.env.PATH || "").split(":")) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("no chromium on PATH (tools/install-test-deps installs it)");
}

// ---- the discs ------------------------------------------------------------------

const DISC = path.join(WORK, "disc");
sh(path.join(ROOT, "tools/make-sample-disc"), [DISC, "--image", "all"]);

// Each way to give the sample disc: the input it goes through, its files.
const KINDS = {
  folder: {input: "#pick-folder", files: [DISC], disc: DISC},
  iso: {files: [DISC + ".iso"]},
  bincue: {files: [DISC + ".cue", DISC + ".bin"]},
  clonecd: {files: [DISC + ".ccd", DISC + ".img", DISC + ".sub"]},
  alcohol: {files: [DISC + ".mds", DISC + ".mdf"]},
  nero: {files: [DISC + ".nrg"]},
  cdrdao: {files: [DISC + ".toc", DISC + ".bin"]},
};

// What the native tool writes for `disc` with `options`: name -> bytes,
// and its standard error.
function native(disc, options) {
  const out = fs.mkdtempSync(path.join(WORK, "native-"));
  const r = cp.spawnSync(TOOL, [...options, "-o", out, disc],
                         {stdio: ["ignore", "pipe", "pipe"]});
  const wavs = new Map();
  for (const name of fs.readdirSync(out)) wavs.set(name, fs.readFileSync(path.join(out, name)));
  return {wavs, err: r.stderr.toString(), status: r.status};
}

// The entries of the ZIP file `zip`, checked by Python's zipfile: name -> bytes.
function unzip(zip) {
  const dir = fs.mkdtempSync(path.join(WORK, "unzip-"));
  sh("python3", ["-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n" +
                 "bad = z.testzip()\nassert bad is None, bad\nz.extractall(sys.argv[2])",
                 zip, dir]);
  const entries = new Map();
  const walk = (d, prefix) => {
    for (const e of fs.readdirSync(d, {withFileTypes: true})) {
      if (e.isDirectory()) walk(path.join(d, e.name), prefix + e.name + "/");
      else entries.set(prefix + e.name, fs.readFileSync(path.join(d, e.name)));
    }
  };
  walk(dir, "");
  return entries;
}

function sameWavs(got, want, what) {
  assert.deepStrictEqual([...got.keys()].sort(), [...want.keys()].sort(), what + ": the names");
  for (const [name, bytes] of want) {
    assert.ok(bytes.equals(got.get(name)), what + ": " + name + " differs from the native tool's");
  }
}

// ---- the browser ----------------------------------------------------------------

const DOWNLOADS = path.join(WORK, "downloads");
fs.mkdirSync(DOWNLOADS, {recursive: true});
const requests = [];

async function openPage(browser, lang) {
  const page = await browser.newPage();
  page.setDefaultTimeout(STEP_MS);
  await page.evaluateOnNewDocument((l) => {
    // The ZIP goes out as a download: a picker has nobody to answer it.
    delete window.showSaveFilePicker;
    Object.defineProperty(navigator, "language", {get: () => l});
    // Every Blob that the page makes a URL of, for the test to read back.
    const made = URL.createObjectURL;
    window.urlBlobs = [];
    URL.createObjectURL = (b) => { window.urlBlobs.push(b); return made.call(URL, b); };
  }, lang);
  page.on("request", (r) => requests.push(r.url()));
  page.on("pageerror", (e) => { throw new Error("the page failed: " + e.message); });
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: DOWNLOADS});
  await page.goto(PAGE_URL);
  return page;
}

async function give(page, kind) {
  const k = KINDS[kind];
  await page.evaluate(() => { window.listed = 0; });
  const input = await page.$(k.input || "#pick-files");
  await input.uploadFile(...k.files);
  await page.waitForFunction(() => document.getElementById("status").textContent === "" &&
                             (document.querySelector("#pcm-table tbody tr") ||
                              !document.getElementById("problems").hidden));
}

async function waitDownload() {
  const file = path.join(DOWNLOADS, "orum-voice.zip");
  for (let waited = 0; waited < STEP_MS; waited += 100) {
    if (fs.existsSync(file) && !fs.readdirSync(DOWNLOADS).some((n) => n.endsWith(".crdownload"))) {
      const moved = path.join(WORK, "saved-" + Date.now() + ".zip");
      fs.renameSync(file, moved);
      return moved;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no ZIP file was downloaded");
}

async function saveZip(page, pcm, movie, disc4) {
  await page.evaluate(async (p, m, d) => {
    const set = async (id, on) => {
      const box = document.getElementById(id);
      if (box.checked !== on) box.click();
    };
    await set("save-pcm", p);
    await set("save-movie", m);
    if (document.getElementById("disc4").checked !== d) document.getElementById("disc4").click();
  }, pcm, movie, disc4);
  await page.waitForFunction(() => document.getElementById("status").textContent === "");
  await page.click("#save-zip");
  return unzip(await waitDownload());
}

// The options of the command line that the page's choices stand for.
function options(pcm, movie, disc4, disc) {
  return [...(pcm ? ["--pcm"] : []), ...(movie ? ["--movie"] : []),
          ...(disc4 ? ["--disc4=" + disc] : [])];
}

async function everyKind(page) {
  for (const kind of Object.keys(KINDS)) {
    await page.goto(PAGE_URL);
    await give(page, kind);
    const disc = KINDS[kind].disc || KINDS[kind].files[0];
    const runs = kind === "folder" || kind === "bincue"
      ? [[true, true, false], [true, false, true], [false, true, false]]
      : [[true, true, false]];
    for (const [pcm, movie, disc4] of runs) {
      const want = native(disc, options(pcm, movie, disc4, disc));
      assert.strictEqual(want.status, 0, kind + ": the native run failed: " + want.err);
      sameWavs(await saveZip(page, pcm, movie, disc4), want.wavs,
               kind + (pcm ? " pcm" : "") + (movie ? " movie" : "") + (disc4 ? " disc4" : ""));
    }
    console.log("ok: " + kind);
  }
}

// ---- failures -------------------------------------------------------------------------

async function problemsShown(page) {
  await page.waitForFunction(() => !document.getElementById("problems").hidden);
  return page.$eval("#problem-list", (ul) => [...ul.children].map((li) => li.textContent));
}

// Every reason of the native tool's standard error is among the page's.
// The page names a file as the player gave it: its name, with no folder
// of the worker before it.
function reasonsShown(shown, err, what) {
  const lines = err.split("\n").map((l) => l.replace(/^orum-voice: /, "").trim()).filter(Boolean);
  assert.ok(lines.length > 0, what + ": the native tool gave no reason");
  for (const line of lines) {
    const there = line.split(WORK + "/").join("");
    assert.ok(shown.some((s) => s.includes(there)), what + ": not shown: " + there + "\n" + shown.join("\n"));
  }
  noRootSlash(shown, what);
}

function noRootSlash(shown, what) {
  for (const s of shown) {
    assert.ok(!/(^|[\s:"'(])\/[^\s/]/.test(s), what + ": a path of the worker shown: " + s);
  }
}

async function failures(page) {
  // A CHD file: refused, with its way out.
  const chd = path.join(WORK, "game.chd");
  const head = Buffer.alloc(124);
  head.write("MComprHD", 0);
  head.writeUInt32BE(124, 8);
  head.writeUInt32BE(5, 12);
  fs.writeFileSync(chd, Buffer.concat([head, Buffer.alloc(4096)]));
  // An ISO image cut in the middle of its files.
  const cut = path.join(WORK, "cut.iso");
  const iso = fs.readFileSync(DISC + ".iso");
  fs.writeFileSync(cut, iso.subarray(0, Math.floor(iso.length / 2)));
  for (const [what, file] of [["chd", chd], ["cut image", cut]]) {
    await page.goto(PAGE_URL);
    const input = await page.$("#pick-files");
    await input.uploadFile(file);
    const want = native(file, ["--list"]);
    assert.notStrictEqual(want.status, 0, what + ": the native tool took it");
    const shown = await (what === "chd" ? problemsShown(page) : cutShown(page));
    reasonsShown(shown, want.err, what);
    console.log("ok: " + what);
  }
  // A sheet without its image: the image is named, with a request to drop it.
  await page.goto(PAGE_URL);
  await (await page.$("#pick-files")).uploadFile(DISC + ".cue");
  const shown = await problemsShown(page);
  const name = path.basename(DISC) + ".bin";
  assert.ok(shown.some((s) => s.includes(name) && /drop/i.test(s)),
            "the missing image is not named: " + shown.join("\n"));
  noRootSlash(shown, "missing companion");
  console.log("ok: missing companion");
}

// A cut image may still list its first files: its reasons show when saved.
async function cutShown(page) {
  await page.waitForFunction(() => document.getElementById("status").textContent === "" &&
    (!document.getElementById("problems").hidden || !document.getElementById("save").hidden));
  if (await page.$eval("#problems", (p) => p.hidden)) {
    await page.click("#save-zip");
    await waitDownload();
  }
  return problemsShown(page);
}

// ---- cancel ------------------------------------------------------------------------------

async function cancelling(page) {
  // Enough files for Cancel to land half way.
  const many = path.join(WORK, "many");
  fs.mkdirSync(many);
  const voice = fs.readFileSync(path.join(DISC, "SWEEP.PCM"));
  for (let i = 0; i < 400; ++i) {
    fs.writeFileSync(path.join(many, "V" + String(i).padStart(4, "0") + ".PCM"), voice);
  }
  await page.goto(PAGE_URL);
  await (await page.$("#pick-folder")).uploadFile(many);
  await page.waitForSelector("#pcm-table tbody tr");
  await page.click("#save-zip");
  await page.waitForFunction(() => document.getElementById("bar").value >= 3);
  await page.click("#cancel");
  const entries = unzip(await waitDownload());
  const want = native(many, ["--pcm"]).wavs;
  assert.ok(entries.size > 0 && entries.size < want.size,
            "Cancel did not stop half way: " + entries.size + " of " + want.size);
  for (const [name, bytes] of entries) {
    assert.ok(bytes.equals(want.get(name)), "a cancelled ZIP holds a partial " + name);
  }
  console.log("ok: cancel after " + entries.size + " of " + want.size);
}

// ---- a file gone after it was chosen ------------------------------------------------------

// A chosen file that is gone from the disk when it is read (the disc taken
// out, the copy moved): that file fails with the browser's reason, and the
// others are saved as the native tool writes them.
async function goneFile(page) {
  const copy = path.join(WORK, "gone");
  fs.cpSync(DISC, copy, {recursive: true});
  await page.goto(PAGE_URL);
  await (await page.$("#pick-folder")).uploadFile(copy);
  await page.waitForSelector("#pcm-table tbody tr");
  const want = native(copy, ["--pcm"]).wavs;
  fs.rmSync(path.join(copy, "SWEEP.PCM"));
  const got = await saveZip(page, true, false, false);
  const shown = await problemsShown(page);
  assert.ok(shown.some((p) => /SWEEP\.PCM.*the browser could not read it \(Not(Readable|Found)Error\)/.test(p)),
            "the gone file's reason is not shown: " + JSON.stringify(shown));
  want.delete("SWEEP.WAV");
  sameWavs(got, want, "the other files");
  console.log("ok: a file gone after it was chosen fails with the browser's reason");
}

// ---- the save dialog ---------------------------------------------------------------------

// Where the browser has a save dialog, the ZIP file goes out through the
// writer that the dialog gives, as it is made.  Nobody can answer a dialog
// here, so a stand-in dialog gives a writer that keeps what it is given
// (the bytes must be the native tool's), and then one that fails as a full
// disk does (the page must say so, not "Saved").
async function saveDialog(page) {
  await page.goto(PAGE_URL);
  await give(page, "folder");
  await page.evaluate(() => {
    window.written = [];
    window.showSaveFilePicker = async () => ({
      createWritable: async () => ({
        write: async (blob) => { window.written.push(blob); },
        close: async () => { window.dialogShut = true; },
      }),
    });
  });
  await page.click("#save-zip");
  await page.waitForFunction(() => window.dialogShut && /^Saved/.test(document.getElementById("status").textContent));
  const bytes = await page.evaluate(async () =>
    Array.from(new Uint8Array(await new Blob(window.written).arrayBuffer())));
  const zip = path.join(WORK, "dialog.zip");
  fs.writeFileSync(zip, Buffer.from(bytes));
  sameWavs(unzip(zip), native(DISC, ["--pcm", "--movie"]).wavs, "through the save dialog");
  await page.evaluate(() => {
    window.showSaveFilePicker = async () => ({
      createWritable: async () => ({
        write: async () => { throw new DOMException("The disk is full.", "QuotaExceededError"); },
        close: async () => {},
      }),
    });
  });
  await page.click("#save-zip");
  await page.waitForFunction(() => /could not be written: The disk is full/.test(
    document.getElementById("status").textContent));
  console.log("ok: the save dialog's writer: the native tool's bytes, and a full disk told");
}

// ---- a big voice file, and a folder to save into -----------------------------------------

// A voice file of several megabytes goes into the ZIP file in pieces, and
// the entries around it through a buffer that it fills more than once:
// the ZIP file must still hold the native tool's bytes.  Then the same
// disc is saved into a folder, through a stand-in for the folder picker
// whose files keep what they are given.
async function bigFile(page) {
  const big = path.join(WORK, "big");
  fs.cpSync(DISC, big, {recursive: true});
  const voice = fs.readFileSync(path.join(DISC, "SWEEP.PCM"));
  fs.writeFileSync(path.join(big, "LONG.PCM"), Buffer.concat(Array(40).fill(voice)));
  const want = native(big, ["--pcm", "--movie"]).wavs;
  assert.ok(want.get("LONG.WAV").length > 10 << 20, "the big voice file is too small");
  await page.goto(PAGE_URL);
  await (await page.$("#pick-folder")).uploadFile(big);
  await page.waitForSelector("#pcm-table tbody tr");
  sameWavs(await saveZip(page, true, true, false), want, "with a big voice file");
  await page.evaluate(() => {
    window.savedFiles = {};
    const folder = (at) => ({
      getDirectoryHandle: async (name) => folder(at + name + "/"),
      getFileHandle: async (name) => ({
        createWritable: async () => {
          const parts = [];
          return {
            write: async (blob) => { parts.push(blob); },
            close: async () => { window.savedFiles[at + name] = new Blob(parts); },
          };
        },
      }),
    });
    window.showDirectoryPicker = async () => folder("");
    document.getElementById("save-folder").hidden = false;
    document.getElementById("status").textContent = ""; // the ZIP file's "Saved"
  });
  await page.click("#save-folder");
  await page.waitForFunction(() => /^Saved/.test(document.getElementById("status").textContent));
  const digests = await page.evaluate(async () => {
    const out = {};
    for (const [name, blob] of Object.entries(window.savedFiles)) {
      const sum = await crypto.subtle.digest("SHA-256", await blob.arrayBuffer());
      out[name] = Array.from(new Uint8Array(sum), (b) => b.toString(16).padStart(2, "0")).join("");
    }
    return out;
  });
  const sha = (b) => crypto.createHash("sha256").update(b).digest("hex");
  assert.deepStrictEqual(Object.keys(digests).sort(), [...want.keys()].sort(), "the folder's names");
  for (const [name, bytes] of want) {
    assert.strictEqual(digests[name], sha(bytes), "the folder's " + name + " differs from the native tool's");
  }
  console.log("ok: a big voice file, in the ZIP file and in a folder");
}

// ---- a disc inside a folder, a big movie file, the entries' dates -------------------------

// A folder given whose root holds the disc and whose subfolder holds voice
// files of its own (a copy kept beside it): the disc is the root, as the
// native tool reads it, not the subfolder.
async function voiceSubfolder(page) {
  const outer = path.join(WORK, "outer");
  fs.cpSync(DISC, outer, {recursive: true});
  const deep = path.join(outer, "KEPT", "DEEPER");
  fs.mkdirSync(deep, {recursive: true});
  fs.writeFileSync(path.join(deep, "DEEP.PCM"), fs.readFileSync(path.join(DISC, "SWEEP.PCM")).subarray(0, 4000));
  fs.copyFileSync(path.join(DISC, "E001.EPK"), path.join(outer, "KEPT", "E009.EPK"));
  const want = native(outer, ["--pcm", "--movie"]);
  assert.strictEqual(want.status, 0, "the native run failed: " + want.err);
  await page.goto(PAGE_URL);
  await (await page.$("#pick-folder")).uploadFile(outer);
  await page.waitForSelector("#pcm-table tbody tr");
  const named = await page.$eval("#disc-name", (p) => p.textContent);
  assert.ok(named.includes("outer") && !named.includes("KEPT"), "the disc named: " + named);
  sameWavs(await saveZip(page, true, true, false), want.wavs, "a folder whose subfolders hold voice files");
  console.log("ok: a folder is read from its root, not from a subfolder of voice files");
}

// A movie file of about 20 MiB: the tool reads it in pieces that do not
// fall on the worker's windows of 8 MiB, so some read takes the end of one
// window and the start of the next.  Its WAV files must be the native
// tool's, in the ZIP file and as the voice played alone.
async function windowEdges(page) {
  const folder = path.join(WORK, "edges");
  fs.mkdirSync(folder);
  sh("python3", ["-c", `
import random, sys
sys.path.insert(0, sys.argv[1])
import epk_format as epk
r = random.Random(26)
parts, size = [], 0
while size < 20 << 20:
    bodies = [r.choice(epk.BODY_PAYLOADS) for _ in range(r.randrange(40, 160))]
    samples = r.randbytes(epk.HEAD_PAYLOAD + sum(bodies) + 4 * r.randrange(0, 1471))
    chunks, _ = epk.voice_chunks(samples, bodies)
    parts += chunks + [epk.filler(4 * r.randrange(0, 16), len(parts))]
    size += sum(map(len, parts[-len(chunks) - 1:]))
open(sys.argv[2], "wb").write(epk.movie(22050, parts))
`, path.join(ROOT, "tools"), path.join(folder, "E001.EPK")]);
  const want = native(folder, ["--movie"]);
  assert.strictEqual(want.status, 0, "the native run failed: " + want.err);
  assert.ok(fs.statSync(path.join(folder, "E001.EPK")).size > 2 * (8 << 20), "the movie file is too small");
  await page.goto(PAGE_URL);
  await (await page.$("#pick-folder")).uploadFile(folder);
  await page.waitForSelector("#movie-table tbody tr");
  sameWavs(await saveZip(page, false, true, false), want.wavs, "a movie file over several windows");
  const first = "#movie-table tbody tr:first-child";
  const last = await page.$$eval(first + " select option", (o) => o.length);
  await page.select(first + " select", String(last));
  await playsAsNative(page, first + " button", "E001_" + String(last).padStart(2, "0") + ".WAV", want.wavs);
  console.log("ok: a movie file of " + want.wavs.size + " voices read across the windows' ends");
}

// The ZIP file's entries are dated as they were written: now, in local
// time, in the central directory and in each entry's own header.
async function zipDates(page) {
  await page.goto(PAGE_URL);
  await give(page, "folder");
  const before = Date.now();
  await page.click("#save-zip");
  const zip = await waitDownload();
  const after = Date.now();
  const dates = JSON.parse(sh("python3", ["-c", `
import json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = []
for i in z.infolist():
    z.fp.seek(i.header_offset + 10)
    t, d = struct.unpack("<2H", z.fp.read(4))
    local = ((d >> 9) + 1980, (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63, (t & 31) * 2)
    out.append({"name": i.filename, "central": list(i.date_time), "local": list(local)})
print(json.dumps(out))
`, zip]).toString());
  assert.ok(dates.length > 0, "the ZIP file holds no entry");
  // DOS times count 2 seconds a step, and a minute is room enough.
  const near = (t) => {
    const when = new Date(t[0], t[1] - 1, t[2], t[3], t[4], t[5]).getTime();
    return t[1] >= 1 && t[1] <= 12 && when >= before - 60000 && when <= after + 60000;
  };
  for (const e of dates) {
    for (const where of ["central", "local"]) {
      assert.ok(near(e[where]), e.name + ": dated " + e[where].join("-") + " in the " + where +
                " header, not now (" + new Date(before).toString() + ")");
    }
  }
  console.log("ok: " + dates.length + " entries dated now");
}

// ---- playback and pictures ---------------------------------------------------------------

// Plays what the Play button at `selector` gives: the audio starts and the
// waveform is drawn; the bytes played, those of the native tool's `wav`.
async function playsAsNative(page, selector, wav, want) {
  const before = await page.evaluate(() => window.urlBlobs.length);
  await page.click(selector);
  await page.waitForFunction((n) => {
    const a = document.getElementById("audio");
    return window.urlBlobs.length > n && !a.paused && a.currentTime > 0;
  }, {}, before);
  const inked = await page.$eval("#wave", (c) => {
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += d[i] < 128 ? 1 : 0;
    return n;
  });
  assert.ok(inked > 500, wav + ": the waveform is not drawn (" + inked + " pixels)");
  const played = Buffer.from(await page.evaluate(async () => {
    const b = window.urlBlobs[window.urlBlobs.length - 1];
    return [...new Uint8Array(await b.arrayBuffer())];
  }));
  assert.ok(played.equals(want.get(wav)), wav + ": the bytes played differ from the native tool's");
  assert.strictEqual(await page.$eval("#now", (p) => p.textContent), wav);
}

async function playing(page) {
  await page.goto(PAGE_URL);
  await give(page, "folder");
  const pcm = native(DISC, ["--pcm"]).wavs;
  await playsAsNative(page, "#pcm-table tbody tr:nth-child(2) button", "TONE440.WAV", pcm);
  // The third voice of the first movie file, made alone.
  const movie = native(DISC, ["--movie"]).wavs;
  const first = "#movie-table tbody tr:first-child";
  const voices = await page.$$eval(first + " select option", (o) => o.map((e) => e.textContent));
  assert.deepStrictEqual(voices, [...movie.keys()].filter((n) => n.startsWith("E001_")).sort(),
                         "the voices offered are not the movie file's");
  await page.select(first + " select", "3");
  await playsAsNative(page, first + " button", "E001_03.WAV", movie);
  console.log("ok: playback of a PCM file and of one voice of a movie file");
}

async function pictures(browser) {
  for (const lang of ["en", "ja"]) {
    const page = await openPage(browser, lang);
    await page.setViewport({width: 1000, height: 900});
    await give(page, "folder");
    const heading = await page.$eval("#t-give", (h) => h.textContent);
    assert.ok(lang === "ja" ? /ディスク/.test(heading) : /disc/.test(heading), lang + ": " + heading);
    await page.click("#pcm-table tbody tr:nth-child(3) button"); // a waveform drawn
    await page.waitForFunction(() => document.getElementById("now").textContent === "VOWEL_A.WAV" &&
                               !document.getElementById("audio").paused);
    await page.evaluate(() => {
      const audio = document.getElementById("audio");
      audio.pause();
      audio.currentTime = 0;
    });
    await page.screenshot({path: path.join(SHOTS, "page-" + lang + ".png"), fullPage: true});
    await page.close();
  }
  console.log("ok: screenshots in " + SHOTS);
}

// ---- the run ----------------------------------------------------------------------------

(async () => {
  const profile = fs.mkdtempSync(path.join(WORK, "profile-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile,
                "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: chromium(), headless: true, args,
                                          ignoreDefaultArgs: ["--headless=new"]});
  try {
    const page = await openPage(browser, "en");
    if (!process.env.ORUM_WEB_SKIP_KINDS) await everyKind(page);
    await failures(page);
    await cancelling(page);
    await goneFile(page);
    await saveDialog(page);
    await bigFile(page);
    await playing(page);
    await voiceSubfolder(page);
    await windowEdges(page);
    await zipDates(page);
    await pictures(browser);
    const away = requests.filter((u) => u !== PAGE_URL && !/^(blob|data):/.test(u));
    assert.deepStrictEqual(away, [], "the page asked for more than its own file");
    console.log("ok: " + requests.length + " requests, all the page's own");
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error("page_test: " + (e && e.stack || e));
  process.exit(1);
});
