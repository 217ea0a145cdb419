// Drives orum-voice.html in each browser engine (Chromium, Firefox, WebKit:
// see engines.js), opened from file:// and from http://127.0.0.1 (a static
// server of the test's own on loopback), over the sample disc as a folder,
// as loose voice files and as every kind of rip, and checks that the ZIP
// files it saves hold byte for byte the WAV files of the native tool; that
// a refused rip, a cut image and a missing companion are told, the tool's
// reasons in the page's language (English and Japanese); that Cancel
// leaves only whole entries; that nothing is asked of the network; that a
// voice plays and its waveform is drawn; that a folder whose subfolder
// holds voice files too is read from its root, that the reads of a movie
// file across the ends of the worker's windows give the native tool's
// bytes, and that the ZIP file's entries are dated now; and saves
// screenshots of the listed disc in each language, at 320 px, 400 px and
// full width, and of a refused rip and a cut image at 320 px and full width.
//
//   node page_test.js PAGE TOOL WORK [SHOTS]
//
// PAGE the built orum-voice.html, TOOL the native orum-voice, WORK a fresh
// folder for the discs and the downloads, SHOTS where the screenshots of
// Chromium at full width go (the READMEs' pictures); every engine's go
// into WORK/shots.  ORUM_WEB_ENGINES names the engines to run
// (chromium,firefox,webkit by default); WebKit needs an X server
// (xvfb-run).  Where an engine's driver cannot do a step, the test says so
// and does the rest.
"use strict";

const assert = require("assert");
const cp = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const http = require("http");
const path = require("path");
const vm = require("vm");
const engines = require("./engines");

const [PAGE, TOOL, WORK, SHOTS = WORK] = process.argv.slice(2).map((p) => path.resolve(p));
const ROOT = path.resolve(__dirname, "../..");
const STEP_MS = engines.STEP_MS; // any one wait of the page
let PAGE_URL = ""; // the page as this run opens it: file:// or http://127.0.0.1
let engine = null; // the engine of this run (engines.js)
// The page's own words (web/texts.js), in each language.
const TEXTS = vm.runInNewContext(fs.readFileSync(path.join(ROOT, "web/texts.js"), "utf8") + ";TEXTS");

// The whole run has a time limit of its own, so that a hung page fails.
setTimeout(() => { console.error("page_test: timed out"); process.exit(1); }, 40 * 60000).unref();

function sh(cmd, args, opts) {
  return cp.execFileSync(cmd, args, {stdio: ["ignore", "pipe", "pipe"], ...opts});
}

// ---- the discs ------------------------------------------------------------------

const DISC = path.join(WORK, "disc");
sh(path.join(ROOT, "tools/make-sample-disc"), [DISC, "--image", "all"]);
// The raw image packed as ECM, by the tests' own writer.
sh("python3", ["-c", "import pathlib, sys\nsys.path.insert(0, sys.argv[1])\nimport disc_image\n" +
               "disc_image.write_ecm(pathlib.Path(sys.argv[2]).read_bytes(), sys.argv[3])",
               path.join(ROOT, "tools"), DISC + ".bin", DISC + ".ecm"]);

// A CHD file: refused, with its way out.
const CHD = path.join(WORK, "game.chd");
{
  const head = Buffer.alloc(124);
  head.write("MComprHD", 0);
  head.writeUInt32BE(124, 8);
  head.writeUInt32BE(5, 12);
  fs.writeFileSync(CHD, Buffer.concat([head, Buffer.alloc(4096)]));
}
// An ISO image cut in the middle of its files.
const CUT = path.join(WORK, "cut.iso");
{
  const iso = fs.readFileSync(DISC + ".iso");
  fs.writeFileSync(CUT, iso.subarray(0, Math.floor(iso.length / 2)));
}

// Each way to give the sample disc: the input it goes through, its files.
const KINDS = {
  folder: {input: "#pick-folder", files: [DISC], disc: DISC},
  loose: {files: fs.readdirSync(DISC).sort().map((n) => path.join(DISC, n)), disc: DISC},
  one: {files: [path.join(DISC, "E001.EPK")]},
  iso: {files: [DISC + ".iso"]},
  bincue: {files: [DISC + ".cue", DISC + ".bin"]},
  clonecd: {files: [DISC + ".ccd", DISC + ".img", DISC + ".sub"]},
  alcohol: {files: [DISC + ".mds", DISC + ".mdf"]},
  nero: {files: [DISC + ".nrg"]},
  cdrdao: {files: [DISC + ".toc", DISC + ".bin"]},
  ecm: {files: [DISC + ".ecm"]},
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

// ---- the page as the test opens it --------------------------------------------------

// A copy of the page with a hook of the test's before its own script:
// nobody can answer a save dialog, so the ZIP file goes out as a download;
// the page's language is the one of ?lang= (English without it); every
// Blob that the page makes a URL of is kept for the test to read back; the
// page's errors and the resources it asked for are kept, for the drivers
// that see neither.
const PRELUDE = `<script>
"use strict";
delete window.showSaveFilePicker;
// ?relay: the page reads the picked files for its worker, as it must
// where the worker cannot (WebKit from file://).
window.orumReadRelay = /[?&]relay\\b/.test(location.search);
{
  // The reads that the worker asks of the page, counted.
  const Made = window.Worker;
  window.relayReads = 0;
  window.Worker = function (url) {
    const w = new Made(url);
    w.addEventListener("message", (e) => { if (e.data.type === "read") ++window.relayReads; });
    return w;
  };
  const l = (/lang=(\\w+)/.exec(location.search) || [])[1] || "en";
  Object.defineProperty(navigator, "language", {get: () => l});
  const made = URL.createObjectURL;
  window.urlBlobs = [];
  URL.createObjectURL = (b) => { window.urlBlobs.push(b); return made.call(URL, b); };
  window.pageErrors = [];
  addEventListener("error", (e) => window.pageErrors.push(String(e.message)));
  addEventListener("unhandledrejection", (e) => window.pageErrors.push(String(e.reason)));
  addEventListener("securitypolicyviolation", (e) => window.pageErrors.push("CSP: " + e.blockedURI));
  window.asked = [];
  new PerformanceObserver((l) => { for (const e of l.getEntries()) window.asked.push(e.name); })
    .observe({type: "resource", buffered: true});
}
</script>`;

const SITE = path.join(WORK, "site");
fs.mkdirSync(SITE, {recursive: true});
{
  const html = fs.readFileSync(PAGE, "utf8");
  assert.ok(html.includes("<head>"), "the page has no <head>");
  fs.writeFileSync(path.join(SITE, "orum-voice.html"), html.replace("<head>", "<head>" + PRELUDE));
}

// A static server of the site on loopback; what it was asked for.
const served = [];
function serve() {
  const server = http.createServer((req, res) => {
    served.push(req.url);
    const file = path.join(SITE, path.normalize(decodeURIComponent(req.url.split(/[?#]/)[0])));
    if (!file.startsWith(SITE + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {"Content-Type": "text/html; charset=utf-8"});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// ---- the browser ----------------------------------------------------------------

let DOWNLOADS = "";
const pageErrors = [];

// The page as the browser of a player of `lang` opens it.
function urlIn(lang) {
  return PAGE_URL + (lang && lang !== "en" ? (PAGE_URL.includes("?") ? "&" : "?") + "lang=" + lang : "");
}

async function openPage(lang) {
  const page = await engine.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.goto(urlIn(lang));
  return page;
}

// Gives `files` to the input `selector`.  Where the driver cannot give a
// folder, a folder's files are given to the rip's input instead: the
// loose voice files of a flat folder.
async function upload(page, selector, files) {
  if (!engine.can.folders && files.some((f) => fs.statSync(f).isDirectory())) {
    files = files.flatMap((f) => (fs.statSync(f).isDirectory()
      ? fs.readdirSync(f).sort().map((n) => path.join(f, n)) : [f]));
    selector = "#pick-files";
  }
  await (await page.$(selector)).uploadFile(...files);
}

async function give(page, kind) {
  const k = KINDS[kind];
  await page.evaluate(() => { window.listed = 0; });
  await upload(page, k.input || "#pick-files", k.files);
  await page.waitForFunction(() => document.getElementById("status").textContent === "" &&
                             (document.querySelector("#pcm-table tbody tr, #movie-table tbody tr") ||
                              !document.getElementById("problems").hidden));
}

// The ZIP file that the page downloaded, once the browser has written it
// all (each engine writes a partial file under a name of its own first).
let lastDownload = ""; // the name of the last ZIP file downloaded

async function waitDownload() {
  let last = -1;
  for (let waited = 0; waited < STEP_MS; waited += 100) {
    const names = fs.readdirSync(DOWNLOADS);
    const zip = names.find((n) => n.endsWith(".zip"));
    const partial = names.some((n) => /\.(crdownload|part|download)$/.test(n));
    if (zip && !partial) {
      const file = path.join(DOWNLOADS, zip);
      const size = fs.statSync(file).size;
      if (size === last) {
        lastDownload = zip;
        const moved = path.join(WORK, "saved-" + Date.now() + ".zip");
        fs.renameSync(file, moved);
        return moved;
      }
      last = size;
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
  await page.waitForFunction(() => !document.getElementById("save-zip").disabled &&
                             document.getElementById("status").textContent !== "Reading the disc…");
  await page.click("#save-zip");
  const entries = unzip(await waitDownload());
  // The page says where they went: the ZIP file's name.
  const said = await page.waitForFunction(() => {
    const s = document.getElementById("status").textContent;
    return /^Saved/.test(s) && s;
  }).then((h) => (h.jsonValue ? h.jsonValue() : h));
  assert.ok(said.includes(" in " + lastDownload + "."), "the page does not say where: " + said);
  return entries;
}

// The ZIP file's name for the disc given as `kind`: the disc's, as the
// command line names each disc's folder; several loose voice files have
// none of their own.
function zipNameOf(kind) {
  if (kind === "loose" || (kind === "folder" && !engine.can.folders)) return "orum-voice.zip";
  return kind === "one" ? "E001.zip" : path.basename(DISC) + ".zip";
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
      assert.strictEqual(lastDownload, zipNameOf(kind), kind + ": the ZIP file's name");
      // A rip read whole has nothing to say against it.
      assert.deepStrictEqual(await page.$eval("#problems", (p) => (p.hidden ? [] : [p.textContent])), [],
                             kind + ": a problem shown");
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

// The text of the table's entry `id` (src/disc/messages.def) in `lang`,
// its parameters filled in from `params`.
function tableText(id, lang, params) {
  const def = fs.readFileSync(path.join(ROOT, "src/disc/messages.def"), "utf8");
  const at = def.indexOf("MESSAGE(" + id + ",");
  assert.ok(at >= 0, "no entry " + id + " in the table");
  // Its literals after the identifier: the English ones, a comma, the
  // Japanese ones, up to the entry's closing bracket.
  const texts = [""];
  const token = /\s*(?:"((?:[^"\\]|\\.)*)"|(,)|(\)))/y;
  token.lastIndex = at + ("MESSAGE(" + id + ",").length;
  for (let t; (t = token.exec(def)) && !t[3];) {
    if (t[2]) texts.push("");
    else texts[texts.length - 1] += t[1].replace(/\\(.)/g, "$1");
  }
  assert.strictEqual(texts.length, 2, id + ": not one text in each language");
  return texts[lang === "ja" ? 1 : 0].replace(/\{(\d)\}/g, (m, n) => params[n - 1]);
}

async function failures(page) {
  // In each language, the tool's reasons in it: the native tool's, told
  // in the same language, and the table's text of the CHD refusal; the
  // page opened in Japanese, or opened in English and switched to it.
  for (const [lang, switched] of [["en", false], ["ja", false], ["ja", true]]) {
    for (const [what, file] of [["chd", CHD], ["cut image", CUT]]) {
      await page.goto(urlIn(switched ? "en" : lang));
      if (switched) await page.select("#lang", lang);
      await upload(page, "#pick-files", [file]);
      const want = native(file, ["--lang=" + lang, "--list"]);
      assert.notStrictEqual(want.status, 0, what + ": the native tool took it");
      const shown = await (what === "chd" ? problemsShown(page) : cutShown(page));
      reasonsShown(shown, want.err, lang + " " + what);
      if (what === "chd") { // not read as a disc: not called one
        const chd = "game.chd: " + tableText("refused_chd", lang, ["game.chd", "game.cue"]);
        assert.deepStrictEqual(shown, [chd, TEXTS[lang].refused], lang + ": the CHD refused");
        assert.strictEqual(await page.$eval("#disc-name", (p) => p.textContent), TEXTS[lang].givenName("game.chd"));
      }
      console.log("ok: " + what + " in " + lang + (switched ? ", switched to" : ""));
    }
  }
  // A sheet without its image: the image is named, with a request to drop it.
  await page.goto(PAGE_URL);
  await upload(page, "#pick-files", [DISC + ".cue"]);
  const shown = await problemsShown(page);
  const name = path.basename(DISC) + ".bin";
  assert.ok(shown.some((s) => s.includes(name) && /drop/i.test(s)),
            "the missing image is not named: " + shown.join("\n"));
  assert.ok(!shown.some((s) => s.includes(name + ": " + name)), "the name is said twice: " + shown.join("\n"));
  const said = await page.$eval("#said", (p) => p.textContent);
  assert.ok(said.includes("$ orum-voice --list " + path.basename(DISC) + ".cue\n"), "the console shows: " + said);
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
  fs.mkdirSync(many, {recursive: true});
  const voice = fs.readFileSync(path.join(DISC, "SWEEP.PCM"));
  for (let i = 0; i < 400; ++i) {
    fs.writeFileSync(path.join(many, "V" + String(i).padStart(4, "0") + ".PCM"), voice);
  }
  await page.goto(PAGE_URL);
  await upload(page, "#pick-folder", [many]);
  await page.waitForSelector("#pcm-table tbody tr");
  await page.click("#save-zip");
  await page.waitForFunction(() => document.getElementById("bar").value >= document.getElementById("bar").max / 8);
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

// Cancel before any file is finished: nothing is offered, and the page
// says so.  Then a save after a save: its start shows nothing of the last
// one, a voice played during it waits with the player told, and its
// "Saved" stays when the voice plays.  Focus stays on the buttons.
async function savingFlow(page) {
  const many = path.join(WORK, "many"); // written by cancelling()
  await page.goto(PAGE_URL);
  await upload(page, "#pick-folder", [many]);
  await page.waitForSelector("#pcm-table tbody tr");
  // When the save starts (Cancel enabled), `then` runs at once, before the
  // worker can have said anything.
  const atStart = (then) => page.evaluate((code) => {
    window.seen = null;
    const cancel = document.getElementById("cancel");
    const watch = new MutationObserver(() => {
      if (cancel.disabled) return;
      watch.disconnect();
      window.seen = {status: document.getElementById("status").textContent,
                     focus: document.activeElement.id};
      new Function(code)();
      window.seen.now = document.getElementById("now").textContent;
    });
    watch.observe(cancel, {attributes: true});
    window.zipsBefore = window.urlBlobs.filter((b) => b.type === "application/zip").length;
    document.getElementById("save-zip").click();
  }, then);
  await atStart("document.getElementById('cancel').click();");
  await page.waitForFunction(() => /^Cancelled/.test(document.getElementById("status").textContent));
  const cancelled = await page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    zips: window.urlBlobs.filter((b) => b.type === "application/zip").length - window.zipsBefore,
    focus: document.activeElement.id, seen: window.seen}));
  assert.deepStrictEqual(cancelled, {status: "Cancelled before any WAV file was finished: nothing is saved.",
                                     zips: 0, focus: "save-zip",
                                     seen: {status: "", focus: "cancel", now: cancelled.seen.now}},
                         "Cancel before the first file");
  // A whole save, then another with a voice played as it starts.
  await page.click("#save-zip");
  await waitDownload();
  await page.waitForFunction(() => /^Saved/.test(document.getElementById("status").textContent));
  await atStart("document.querySelector('#pcm-table tbody tr button').click();");
  await waitDownload();
  await page.waitForFunction(() => document.getElementById("now").textContent === "V0000.WAV");
  const after = await page.evaluate(() => ({status: document.getElementById("status").textContent,
                                            focus: document.activeElement.id, seen: window.seen}));
  assert.strictEqual(after.seen.status, "", "the last save's words at the start of the next");
  assert.strictEqual(after.seen.now, "V0000.WAV plays when the saving is done.", "the play is not told to wait");
  const zip = engine.can.folders ? "many.zip" : "orum-voice.zip"; // loose files have no name of their own
  assert.ok(after.status.startsWith("Saved: 400 WAV files in " + zip + "."), "the save's words gone: " + after.status);
  console.log("ok: Cancel before the first file saves nothing; a save after a save, with a voice played in it");
}

// ---- a file gone after it was chosen ------------------------------------------------------

// A chosen file that is gone from the disk when it is read (the disc taken
// out, the copy moved): that file fails with the browser's reason, and the
// others are saved as the native tool writes them.
async function goneFile(page) {
  const copy = path.join(WORK, "gone");
  fs.cpSync(DISC, copy, {recursive: true});
  await page.goto(PAGE_URL);
  await upload(page, "#pick-folder", [copy]);
  await page.waitForSelector("#pcm-table tbody tr");
  const want = native(copy, ["--pcm"]).wavs;
  fs.rmSync(path.join(copy, "SWEEP.PCM"));
  const got = await saveZip(page, true, false, false);
  const shown = await problemsShown(page);
  assert.ok(shown.some((p) => /SWEEP\.PCM.*the browser could not read it \((Not(Readable|Found)|Abort)Error\b/.test(p)),
            "the gone file's reason is not shown: " + JSON.stringify(shown));
  want.delete("SWEEP.WAV");
  sameWavs(got, want, "the other files");
  // A rip gone before it is read again, when disc 4 is ticked (the
  // listing anew) or when it is saved: the browser's reason, not a bare
  // "cannot read the file", and no empty ZIP file offered.
  const iso = path.join(WORK, "gone.iso");
  for (const then of ["#disc4", "#save-zip"]) {
    fs.copyFileSync(DISC + ".iso", iso);
    await page.goto(PAGE_URL);
    await upload(page, "#pick-files", [iso]);
    await page.waitForSelector("#pcm-table tbody tr");
    fs.rmSync(iso);
    await page.click(then);
    const told = await problemsShown(page);
    assert.ok(told.some((p) => /^gone\.iso: the browser could not read it \(\w+Error\b/.test(p)),
              then + ": the gone rip's reason is not the browser's: " + JSON.stringify(told));
  }
  await page.waitForFunction(() => /^No WAV file could be made/.test(document.getElementById("status").textContent));
  assert.strictEqual(await page.evaluate(() => window.urlBlobs.filter((b) => b.type === "application/zip").length),
                     0, "an empty ZIP file offered");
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
  await upload(page, "#pick-folder", [big]);
  await page.waitForSelector("#pcm-table tbody tr");
  // The progress moves while the big file is made, and names it.
  await page.evaluate(() => {
    window.barSeen = new Set();
    const bar = document.getElementById("bar");
    new MutationObserver(() => {
      if (document.getElementById("status").textContent === "Writing LONG.WAV") window.barSeen.add(bar.value);
    }).observe(bar, {attributes: true});
  });
  sameWavs(await saveZip(page, true, true, false), want, "with a big voice file");
  const moved = await page.evaluate(() => window.barSeen.size);
  // From a minute on, a length is in minutes and seconds.
  const long = await page.$$eval("#pcm-table tbody tr", (rows) => rows.map((r) => r.textContent)
    .find((t) => t.startsWith("LONG.PCM")));
  assert.ok(long.startsWith("LONG.PCM4:00.00"), "the length of LONG.PCM: " + long);
  assert.ok(moved >= 3, "the progress moved " + moved + " times while LONG.WAV was made");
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
    window.showDirectoryPicker = async () => ({...folder(""), name: "voices"});
    document.getElementById("save-folder").hidden = false;
    document.getElementById("status").textContent = ""; // the ZIP file's "Saved"
  });
  await page.click("#save-folder");
  await page.waitForFunction(() => /^Saved: \d+ WAV files into the folder voices\./.test(
    document.getElementById("status").textContent));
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
  if (!engine.can.folders) {
    console.log("skipped: a folder with subfolders (" + engine.name + "'s driver gives no folder)");
    return;
  }
  const outer = path.join(WORK, "outer");
  fs.rmSync(outer, {recursive: true, force: true});
  fs.cpSync(DISC, outer, {recursive: true});
  const deep = path.join(outer, "KEPT", "DEEPER");
  fs.mkdirSync(deep, {recursive: true});
  fs.writeFileSync(path.join(deep, "DEEP.PCM"), fs.readFileSync(path.join(DISC, "SWEEP.PCM")).subarray(0, 4000));
  fs.copyFileSync(path.join(DISC, "E001.EPK"), path.join(outer, "KEPT", "E009.EPK"));
  const want = native(outer, ["--pcm", "--movie"]);
  assert.strictEqual(want.status, 0, "the native run failed: " + want.err);
  await page.goto(PAGE_URL);
  await upload(page, "#pick-folder", [outer]);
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
  // The same folder for every engine and origin, its movie file written anew.
  const folder = path.join(WORK, "edges");
  if (!fs.existsSync(folder)) fs.mkdirSync(folder);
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
  await upload(page, "#pick-folder", [folder]);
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
  // Without a sound device, Firefox stops the audio with a media error
  // (its sink fails): the WAV given to it and its waveform are still checked.
  const sound = await page.waitForFunction((n) => {
    const a = document.getElementById("audio");
    if (window.urlBlobs.length <= n) return false;
    if (!a.paused && a.currentTime > 0) return "played";
    return a.error ? "media error " + a.error.code + ": " + a.error.message : false;
  }, {}, before).then((h) => (h.jsonValue ? h.jsonValue() : h));
  if (sound !== "played") {
    assert.ok(!engine.can.sound, wav + ": not played: " + sound);
    console.log("skipped: " + wav + " heard (" + engine.name + " has no sound device here: " + sound + ")");
  }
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
  // No empty waveform box before the first voice.
  assert.ok(await page.$eval("#wave", (c) => c.hidden), "an empty waveform shown");
  const pcm = native(DISC, ["--pcm"]).wavs;
  await playsAsNative(page, "#pcm-table tbody tr:nth-child(2) button", "TONE440.WAV", pcm);
  // The third voice of the first movie file, made alone.
  const movie = native(DISC, ["--movie"]).wavs;
  const first = "#movie-table tbody tr:first-child";
  const voices = await page.$$eval(first + " select option", (o) => o.map((e) => e.textContent));
  assert.deepStrictEqual(voices, [...movie.keys()].filter((n) => n.startsWith("E001_")).sort(),
                         "the voices offered are not the movie file's");
  await page.select(first + " select", "3");
  // The voice chosen stays chosen when disc 4 is ticked (the listing anew).
  await page.click("#disc4");
  await page.waitForFunction(() => document.getElementById("status").textContent === "");
  assert.strictEqual(await page.$eval(first + " select", (s) => s.value), "3", "disc 4 forgot the voice chosen");
  await page.click("#disc4");
  await page.waitForFunction(() => document.getElementById("status").textContent === "");
  await playsAsNative(page, first + " button", "E001_03.WAV", movie);
  console.log("ok: playback of a PCM file and of one voice of a movie file");
}

// What does not read well at the page's width: the page wider than the
// window, a control out of its cell, a heading of one character a line, a
// file's name cut in two.
function outOfPlace() {
  const out = [];
  const page = document.documentElement;
  if (page.scrollWidth > page.clientWidth) out.push("the page is " + page.scrollWidth + " px wide");
  for (const el of document.querySelectorAll(".tables td > *")) {
    const cell = el.parentElement.getBoundingClientRect();
    const r = el.getBoundingClientRect();
    if (r.left < cell.left - 1 || r.right > cell.right + 1) out.push("out of its cell: " + el.textContent);
  }
  for (const el of document.querySelectorAll(".tables th, .tables td")) {
    if (el.querySelector("select, button")) continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    // A name of the sample disc fits on its line; other words on two.
    if (lines > (el.matches("td:first-child") ? 1 : 2)) out.push(lines + " lines: " + el.textContent);
  }
  return out;
}

// The listed disc at 320 px, 400 px and full width, in each language:
// WORK/shots/ENGINE-ORIGIN-LANG-WIDTH.png; Chromium's from file:// at full
// width also as SHOTS/page-LANG.png.  At every width the page is no wider
// than the window.
async function pictures() {
  const shots = path.join(WORK, "shots");
  fs.mkdirSync(shots, {recursive: true});
  for (const lang of ["en", "ja"]) {
    const page = await openPage(lang);
    await page.setViewport({width: 1000, height: 1000});
    await give(page, "folder");
    const heading = await page.$eval("#t-give", (h) => h.textContent);
    assert.ok(lang === "ja" ? /ディスク/.test(heading) : /disc/.test(heading), lang + ": " + heading);
    await page.click("#pcm-table tbody tr:nth-child(3) button"); // a waveform drawn
    await page.waitForFunction(() => document.getElementById("now").textContent === "VOWEL_A.WAV" &&
                               window.urlBlobs.length > 0);
    await page.evaluate(() => {
      const audio = document.getElementById("audio");
      audio.pause();
      audio.currentTime = 0;
    });
    for (const width of [1000, 400, 320]) {
      const name = await shoot(page, [lang, width], width);
      if (name && engine.name === "chromium" && /^file:[^?]*$/.test(PAGE_URL) && width === 1000) {
        fs.copyFileSync(path.join(shots, name), path.join(SHOTS, "page-" + lang + ".png"));
      }
    }
    // A refused rip and a cut image, their reasons and the page's words
    // after them: ...-LANG-refused-WIDTH.png, ...-LANG-cut-WIDTH.png.  The
    // page opened anew: WebKit's driver adds the files to those given.
    for (const [what, file] of [["refused", CHD], ["cut", CUT]]) {
      await page.setViewport({width: 1000, height: 1000});
      await page.goto(urlIn(lang));
      await upload(page, "#pick-files", [file]);
      await page.waitForFunction(() => !document.getElementById("problems").hidden);
      for (const width of [1000, 320]) await shoot(page, [lang, what, width], width);
    }
    await page.close();
  }
  console.log("ok: screenshots in " + shots);
}

// The page at `width` checked and its picture taken as
// WORK/shots/ENGINE-ORIGIN-PARTS.png: its name, or "" where the window
// cannot be that narrow.
async function shoot(page, parts, width) {
  const got = await page.setViewport({width, height: 1000});
  if (got !== undefined && got !== width) {
    console.log("skipped: a picture " + width + " px wide (" + engine.name + "'s window is " + got + " px at least)");
    return "";
  }
  assert.deepStrictEqual(await page.evaluate(outOfPlace), [], parts.join(" ") + " px");
  const name = [engine.name, PAGE_URL.slice(0, 4), ...parts].join("-") + ".png";
  await page.screenshot({path: path.join(WORK, "shots", name), fullPage: true});
  return name;
}

// ---- the keyboard ---------------------------------------------------------------------------

// Each stop of Tab is a control that shows: none of 1 px (a file input
// behind its button), and every one named.
async function keyboard(page) {
  await page.goto(PAGE_URL);
  await give(page, "folder");
  const bad = await page.evaluate(() => {
    const out = [];
    for (const el of document.querySelectorAll("a, button, input, select, textarea, audio, [tabindex], summary")) {
      if (el.tabIndex < 0 || el.disabled || !el.getClientRects().length) continue;
      const r = el.getBoundingClientRect();
      const name = el.id || el.textContent.trim().slice(0, 30) || el.tagName;
      if (r.width <= 1 || r.height <= 1) out.push("a stop of Tab unseen: " + name);
      if (el.tagName === "AUDIO" && !el.getAttribute("aria-label")) out.push("the player has no name");
    }
    return out;
  });
  assert.deepStrictEqual(bad, [], "the keyboard's way through the page");
  console.log("ok: every stop of Tab shows, and is named");
}

// ---- the run ----------------------------------------------------------------------------

// Every step of the test in the engine `name`, from file:// and from
// http://127.0.0.1; in Chromium also from file:// with the page reading
// the picked files for its worker, as WebKit needs from file://.
async function inEngine(name, server) {
  for (const origin of ["file", "http", ...(name === "chromium" ? ["file?relay"] : [])]) {
    const started = Date.now();
    DOWNLOADS = fs.mkdtempSync(path.join(WORK, "downloads-"));
    engine = await engines.launch(name, WORK, DOWNLOADS);
    PAGE_URL = origin.startsWith("file") ? "file://" + path.join(SITE, "orum-voice.html")
      : "http://127.0.0.1:" + server.address().port + "/orum-voice.html";
    if (origin.endsWith("?relay")) PAGE_URL += "?relay";
    console.log("---- " + name + " from " + PAGE_URL);
    served.length = 0;
    pageErrors.length = 0;
    try {
      // The pictures first: WebKitWebDriver's screenshot hangs once the
      // browser has made many downloads.
      await pictures();
      const page = await openPage("en");
      if (!process.env.ORUM_WEB_SKIP_KINDS) await everyKind(page);
      await failures(page);
      await cancelling(page);
      await savingFlow(page);
      await goneFile(page);
      await saveDialog(page);
      await bigFile(page);
      await playing(page);
      await voiceSubfolder(page);
      await windowEdges(page);
      await zipDates(page);
      await keyboard(page);
      await askedNothing(page);
    } finally {
      await engine.close();
    }
    console.log("ok: " + name + " from " + origin + " in " + Math.round((Date.now() - started) / 1000) + " s");
  }
}

// Nothing asked of the network: the driver's requests (where it sees
// them), the page's resources, the static server's log, and no error of
// the page.
async function askedNothing(page) {
  const own = (u) => u.split(/[?#]/)[0] === PAGE_URL.split("?")[0] || /^(blob|data):/.test(u);
  const asked = await page.evaluate(() => [...window.asked]);
  const errors = await page.evaluate(() => [...window.pageErrors]);
  const away = [...engine.requests, ...asked].filter((u) => !own(u));
  assert.deepStrictEqual(away, [], "the page asked for more than its own file");
  assert.ok(served.every((u) => u.split(/[?#]/)[0] === "/orum-voice.html"),
            "the server was asked for more than the page: " + served.join(" "));
  assert.deepStrictEqual([...pageErrors, ...errors], [], "the page failed");
  // The page reads for its worker where it must (WebKit from file://) or
  // is made to, and nowhere else.
  const relayed = await page.evaluate(() => window.relayReads);
  const relay = PAGE_URL.includes("?relay") || (engine.name === "webkit" && PAGE_URL.startsWith("file:"));
  assert.strictEqual(relayed > 0, relay, "the page read for its worker " + relayed + " times");
  if (relay) console.log("ok: the page read " + relayed + " slices for its worker");
  console.log("ok: " + (engine.can.requests ? engine.requests.length + " requests seen, " : "") +
              served.length + " served, all the page's own; no error of the page");
}

(async () => {
  const server = await serve();
  try {
    const names = (process.env.ORUM_WEB_ENGINES || engines.names.join(",")).split(",");
    for (const name of names) await inEngine(name.trim(), server);
  } finally {
    server.close();
  }
})().catch((e) => {
  console.error("page_test: " + (e && e.stack || e));
  process.exit(1);
});
