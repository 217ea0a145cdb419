// One run of the page over a disc folder in Debian's headless Chromium, for
// bench/run: the folder given as a player gives it, the listing waited for,
// then both batches saved as one ZIP file (the download written to disk).
// Prints one line of JSON: the seconds of the listing and of the saving,
// the ZIP's path, and the peak resident memory (VmHWM) of the renderer that
// runs the page and its worker, and of the browser process.  Exits with 3
// when the browser gave the download up (it lost a part of the ZIP file
// from its Blob store), 1 on any other failure.
//
//   node bench/page-run.js PAGE DISC_FOLDER WORK
"use strict";

const fs = require("fs");
const path = require("path");
const ROOT = path.resolve(__dirname, "..");
const puppeteer = require(path.join(ROOT, "tests/web/node_modules/puppeteer-core"));

const [PAGE, DISC, WORK] = process.argv.slice(2).map((p) => path.resolve(p));
const LIMIT_MS = 10 * 60000;
setTimeout(() => { console.error("page-run: timed out"); process.exit(1); }, LIMIT_MS).unref();

function chromium() {
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
    }
  }
  throw new Error("no chromium on PATH");
}

// The processes below `pid`, with their command lines.
function descendants(pid) {
  const children = new Map();
  for (const p of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const ppid = +fs.readFileSync("/proc/" + p + "/stat", "utf8").split(") ")[1].split(" ")[1];
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(+p);
    } catch (e) { /* gone */ }
  }
  const out = [];
  const walk = (p) => { for (const c of children.get(p) || []) { out.push(c); walk(c); } };
  walk(pid);
  return out;
}

function peakKiB(pid) {
  try {
    const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync("/proc/" + pid + "/status", "utf8"));
    return m ? +m[1] : 0;
  } catch (e) {
    return 0;
  }
}

function cmdline(pid) {
  try {
    return fs.readFileSync("/proc/" + pid + "/cmdline", "utf8");
  } catch (e) {
    return "";
  }
}

// The downloaded ZIP file, once the browser has written it whole.  A
// download that the browser gave up (`gaveUp` holds why) ends the wait at
// once.
async function waitFile(dir, ms, gaveUp) {
  const start = Date.now();
  while (Date.now() - start < ms) {
    const names = fs.readdirSync(dir);
    if (names.includes("orum-voice.zip") && !names.some((n) => n.endsWith(".crdownload"))) {
      return path.join(dir, "orum-voice.zip");
    }
    if (gaveUp.length) {
      throw Object.assign(new Error("no ZIP file was downloaded: " + gaveUp[0]), {lost: true});
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error("no ZIP file was downloaded");
}

(async () => {
  const downloads = fs.mkdtempSync(path.join(WORK, "downloads-"));
  const profile = fs.mkdtempSync(path.join(WORK, "profile-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-sync",
                "--disable-background-networking", "--disable-component-update",
                "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: chromium(), headless: true, args,
                                          ignoreDefaultArgs: ["--headless=new"]});
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(LIMIT_MS);
    await page.evaluateOnNewDocument(() => { delete window.showSaveFilePicker; });
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads,
                                                   eventsEnabled: true});
    const gaveUp = [];
    cdp.on("Browser.downloadProgress", (e) => {
      if (e.state === "canceled") gaveUp.push("the browser cancelled the download");
    });
    await page.goto("file://" + PAGE);
    const input = await page.$("#pick-folder");
    let start = Date.now();
    await input.uploadFile(DISC);
    await page.waitForFunction(() => document.getElementById("status").textContent === "" &&
                               document.querySelector("#movie-table tbody tr"), {polling: 20});
    const list = (Date.now() - start) / 1000;
    start = Date.now();
    await page.click("#save-zip");
    const zip = await waitFile(downloads, LIMIT_MS, gaveUp);
    const save = (Date.now() - start) / 1000;
    const status = await page.$eval("#status", (p) => p.textContent);
    const procs = descendants(browser.process().pid);
    const renderer = Math.max(0, ...procs.filter((p) => cmdline(p).includes("--type=renderer"))
                                         .map(peakKiB));
    const kept = path.join(WORK, "page.zip");
    fs.renameSync(zip, kept);
    console.log(JSON.stringify({list, save, zip: kept, status,
                                renderer_kib: renderer,
                                browser_kib: peakKiB(browser.process().pid)}));
  } finally {
    await browser.close();
    fs.rmSync(downloads, {recursive: true, force: true});
    fs.rmSync(profile, {recursive: true, force: true});
  }
})().catch((e) => {
  console.error("page-run: " + (e && e.stack || e));
  process.exit(e && e.lost ? 3 : 1);
});
