// One run of the page over a disc folder in a browser, for bench/run: the
// page served on 127.0.0.1, the browser left to rest, the disc given as a
// player gives it, the listing waited for, then both batches saved as one
// ZIP file, until the saved file is closed.  Prints one line of JSON: the
// seconds of the listing and of the saving, the saved ZIP's path, the peak
// resident memory (VmHWM) of the tab (the process that runs the page and
// its worker) and of the browser's main process, and the page's marks
// (standIn) with the saving's start.  Exits with 3 when the
// browser gave the download up (it lost a part of the ZIP file from its
// Blob store), 1 on any other failure.
//
//   node bench/page-run.js PAGE DISC_FOLDER WORK [ENGINE [WAY [REST]]]
//
// ENGINE: chromium (headless), firefox (headless, puppeteer over WebDriver
// BiDi) or webkit (WebKitGTK's MiniBrowser through WebKitWebDriver; it has
// no headless mode, so run this under xvfb-run).  WAY: "dialog", the save
// dialog's path that Chrome and Edge players get, with a stand-in
// showSaveFilePicker that returns a file of the origin-private file
// system; or "download", the path of Firefox and Safari, a download of the
// ZIP file.  REST: seconds between the page's load and the run (a browser
// started less than about a second before a large download may lose it).
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const {spawn} = require("child_process");

const [PAGE, DISC, WORK] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const ENGINE = process.argv[5] || "chromium";
const WAY = process.argv[6] || "dialog";
const REST_MS = 1000 * +(process.argv[7] || 15);
const LIMIT_MS = 10 * 60000;
setTimeout(() => { console.error("page-run: timed out"); process.exit(1); }, LIMIT_MS).unref();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const require_ = (name) => require(path.join(__dirname, "node_modules", name));

// The page on http://127.0.0.1:PORT/, and nothing else.
function serve() {
  const body = fs.readFileSync(PAGE);
  const server = http.createServer((req, res) => {
    if (req.url !== "/" && req.url !== "/orum-voice.html") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {"Content-Type": "text/html; charset=utf-8"}).end(body);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// Put into the page before its own script (in WebKit, after it): the way
// of saving chosen, and marks in epoch ms: when each run of the tool in
// the worker ended (window.__runs), and on the dialog's way the writes of
// the file (window.__writes: how many, the time spent in them) and when it
// was closed (window.__closed).
function standIn(way) {
  const Worker = window.Worker;
  window.__runs = []; // when each run of the tool in the worker ended
  window.Worker = function (url, opts) {
    const w = new Worker(url, opts);
    w.addEventListener("message", (e) => {
      if (e.data && e.data.type === "done") window.__runs.push(Date.now());
    });
    return w;
  };
  if (way === "download") {
    delete window.showSaveFilePicker;
    return;
  }
  window.showSaveFilePicker = async (opts) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle(opts && opts.suggestedName || "orum-voice.zip",
                                            {create: true});
    const create = handle.createWritable.bind(handle);
    handle.createWritable = async (o) => {
      const out = await create(o);
      const close = out.close.bind(out);
      const write = out.write.bind(out);
      const w = window.__writes = {count: 0, busy: 0, first: 0, last: 0, closing: 0};
      out.write = async (d) => {
        const t = Date.now();
        w.first = w.first || t;
        await write(d);
        w.count++;
        w.busy += Date.now() - t;
        w.last = Date.now();
      };
      out.close = async () => { w.closing = Date.now(); await close(); window.__closed = Date.now(); };
      return out;
    };
    return handle;
  };
}

// ---- processes and their memory ---------------------------------------------------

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
    return fs.readFileSync("/proc/" + pid + "/cmdline", "utf8").replace(/\0/g, " ");
  } catch (e) {
    return "";
  }
}

// The tab's process of each engine: the one that runs the page and its worker.
const TAB = {
  chromium: (c) => c.includes("--type=renderer"),
  firefox: (c) => c.includes("-contentproc") && / tab( |$)/.test(c),
  webkit: (c) => c.includes("WebKitWebProcess"),
};

function memory(root, main) {
  const procs = descendants(root);
  return {
    tab_kib: Math.max(0, ...procs.filter((p) => TAB[ENGINE](cmdline(p))).map(peakKiB)),
    browser_kib: main ? peakKiB(main) : 0,
  };
}

// ---- the saved file -----------------------------------------------------------------

// The largest file under `dir`: the origin-private file that the stand-in
// wrote (the browser keeps it as a plain file in its profile).
function largest(dir) {
  let best = null;
  const walk = (d) => {
    for (const e of fs.readdirSync(d, {withFileTypes: true})) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile() && (!best || fs.statSync(p).size > best.size)) {
        best = {path: p, size: fs.statSync(p).size};
      }
    }
  };
  walk(dir);
  return best && best.path;
}

// True when the file at `p` ends with a ZIP file's end record.
function endsZip(p) {
  const size = fs.statSync(p).size;
  if (size < 22) return false;
  const tail = Buffer.alloc(22);
  const fd = fs.openSync(p, "r");
  try {
    fs.readSync(fd, tail, 0, 22, size - 22);
  } finally {
    fs.closeSync(fd);
  }
  return tail.readUInt32LE(0) === 0x06054b50;
}

// The time the downloaded ZIP file was on the disk whole, and its path:
// alone in `dir` under its name, the disc's (the browsers write a download
// under a name of their own first, WebKit under its own name), ending with
// its end record; `gaveUp` ends the wait at once.
async function downloaded(dir, gaveUp) {
  for (;;) {
    const names = fs.readdirSync(dir);
    const zip = names.length === 1 && names[0].endsWith(".zip") && path.join(dir, names[0]);
    if (zip && endsZip(zip)) return {end: Date.now(), zip};
    if (gaveUp.length) {
      throw Object.assign(new Error("no ZIP file was downloaded: " + gaveUp[0]), {lost: true});
    }
    await sleep(10);
  }
}

// ---- the engines ----------------------------------------------------------------------

// Each gives {open(url), give(), listed(), save(), closedAt(), status(), pids(), close()}.

async function puppeteerBrowser(downloads, profile) {
  const puppeteer = require_("puppeteer-core");
  let browser;
  if (ENGINE === "firefox") {
    browser = await puppeteer.launch({
      browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
      userDataDir: profile,
      extraPrefsFirefox: {"browser.download.dir": downloads, "browser.download.folderList": 2,
                          "browser.download.useDownloadDir": true,
                          "browser.download.always_ask_before_handling_new_types": false,
                          "browser.download.start_downloads_in_tmp_dir": false}});
  } else {
    const args = ["--disable-gpu", "--no-first-run", "--disable-sync",
                  "--disable-background-networking", "--disable-component-update"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true, args,
                                      userDataDir: profile});
  }
  const page = await browser.newPage();
  page.setDefaultTimeout(LIMIT_MS);
  const gaveUp = [];
  if (ENGINE === "chromium") {
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads,
                                                   eventsEnabled: true});
    cdp.on("Browser.downloadProgress", (e) => {
      if (e.state === "canceled") gaveUp.push("the browser cancelled the download");
    });
  }
  await page.evaluateOnNewDocument(standIn, WAY);
  return {
    gaveUp,
    open: (url) => page.goto(url),
    give: async () => {
      if (ENGINE === "chromium") {
        await (await page.$("#pick-folder")).uploadFile(DISC);
      } else { // BiDi refuses a folder: the disc's files, all of them
        const names = fs.readdirSync(DISC).sort().map((n) => path.join(DISC, n));
        await (await page.$("#pick-files")).uploadFile(...names);
      }
    },
    listed: () => page.waitForFunction(() => document.getElementById("status").textContent === "" &&
      document.querySelector("#movie-table tbody tr"), {polling: 20}),
    save: () => page.click("#save-zip"),
    closedAt: () => page.evaluate(() => window.__closed || 0),
    writes: () => page.evaluate(() => window.__writes),
    runs: () => page.evaluate(() => window.__runs),
    status: () => page.$eval("#status", (p) => p.textContent),
    root: () => browser.process().pid,
    main: () => browser.process().pid,
    close: () => browser.close(),
  };
}

async function webkitBrowser(downloads, profile) {
  const {Builder, By} = require_("selenium-webdriver");
  const home = path.join(profile, "home");
  fs.mkdirSync(path.join(home, ".config"), {recursive: true});
  fs.writeFileSync(path.join(home, ".config", "user-dirs.dirs"),
                   'XDG_DOWNLOAD_DIR="' + downloads + '"\n');
  const port = 4400 + (process.pid % 1000);
  const env = {...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
               XDG_DATA_HOME: path.join(home, ".local/share"),
               XDG_CACHE_HOME: path.join(home, ".cache")};
  const driverProc = spawn("/usr/bin/WebKitWebDriver", ["--port=" + port], {env, stdio: "ignore"});
  await sleep(500);
  const driver = await new Builder().usingServer("http://127.0.0.1:" + port).withCapabilities({
    browserName: "MiniBrowser",
    "webkitgtk:browserOptions": {binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                                 args: ["--automation"]}}).build();
  await driver.manage().setTimeouts({script: LIMIT_MS, pageLoad: LIMIT_MS});
  const poll = async (fn) => { while (!(await fn())) await sleep(20); };
  return {
    gaveUp: [],
    open: async (url) => {
      await driver.get(url);
      // No script can run before the page's own here: the stand-in goes in
      // after the load, before the run.
      await driver.executeScript("(" + standIn.toString() + ")(arguments[0])", WAY);
    },
    give: async () => {
      const names = fs.readdirSync(DISC).sort().map((n) => path.join(DISC, n));
      await driver.findElement(By.id("pick-files")).sendKeys(names.join("\n"));
    },
    listed: () => poll(() => driver.executeScript(
      "return document.getElementById('status').textContent === '' && " +
      "!!document.querySelector('#movie-table tbody tr')")),
    save: () => driver.findElement(By.id("save-zip")).click(),
    closedAt: () => driver.executeScript("return window.__closed || 0"),
    writes: () => driver.executeScript("return window.__writes || null"),
    runs: () => driver.executeScript("return window.__runs || []"),
    status: () => driver.executeScript("return document.getElementById('status').textContent"),
    root: () => driverProc.pid,
    main: () => 0,
    close: async () => { await driver.quit().catch(() => {}); driverProc.kill(); },
  };
}

(async () => {
  const downloads = fs.mkdtempSync(path.join(WORK, "downloads-"));
  const profile = fs.mkdtempSync(path.join(WORK, "profile-"));
  const server = await serve();
  const url = "http://127.0.0.1:" + server.address().port + "/";
  const b = ENGINE === "webkit" ? await webkitBrowser(downloads, profile)
    : await puppeteerBrowser(downloads, profile);
  try {
    await b.open(url);
    await sleep(REST_MS);
    let start = Date.now();
    await b.give();
    await b.listed();
    const list = (Date.now() - start) / 1000;
    start = Date.now();
    await b.save();
    let end;
    let zip;
    if (WAY === "dialog") {
      while (!(end = await b.closedAt())) await sleep(10);
      zip = largest(profile);
    } else {
      ({end, zip} = await downloaded(downloads, b.gaveUp));
    }
    const save = (end - start) / 1000;
    const status = await b.status();
    const writes = WAY === "dialog" ? await b.writes() : null;
    const mem = memory(b.root(), b.main());
    const kept = path.join(WORK, "page.zip");
    fs.renameSync(zip, kept);
    console.log(JSON.stringify({list, save, zip: kept, status, engine: ENGINE, way: WAY, writes, start, runs: await b.runs(),
                                renderer_kib: mem.tab_kib, browser_kib: mem.browser_kib}));
  } finally {
    await b.close();
    server.close();
    fs.rmSync(downloads, {recursive: true, force: true});
    fs.rmSync(profile, {recursive: true, force: true});
  }
})().catch((e) => {
  console.error("page-run: " + (e && e.stack || e));
  process.exit(e && e.lost ? 3 : 1);
});
