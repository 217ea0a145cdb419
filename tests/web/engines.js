// The three browser engines that page_test.js drives, behind one small
// driver: a page with the few calls of puppeteer's Page that the test
// makes (goto, evaluate, waitForFunction, click, $, $eval, $$eval, select,
// waitForSelector, setViewport, screenshot).  Chromium and Firefox are
// puppeteer's own pages (Firefox over WebDriver BiDi); WebKitGTK's
// MiniBrowser is driven through WebKitWebDriver by selenium-webdriver,
// under an X server of its own (xvfb-run).
//
// What a driver cannot do is said by the engine's `can`: a folder given to
// a file input (only Chromium's driver gives one), the page's requests
// seen by the driver (WebKit's are seen by the page's own hook).
"use strict";

const cp = require("child_process");
const fs = require("fs");
const net = require("net");
const path = require("path");

const STEP_MS = 60000;

function onPath(names) {
  for (const name of names) {
    for (const dir of (process.env.PATH || "").split(":")) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  return null;
}

// ---- Chromium and Firefox, through puppeteer-core ---------------------------------

async function chromium(work, downloads) {
  const puppeteer = require("puppeteer-core");
  const exe = onPath(["chromium", "chromium-browser"]);
  if (!exe) throw new Error("no chromium on PATH (tools/install-test-deps installs it)");
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + fs.mkdtempSync(path.join(work, "profile-")),
                "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: exe, headless: true, args,
                                          ignoreDefaultArgs: ["--headless=new"]});
  return puppeteerEngine("chromium", browser, async (page) => {
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  }, {folders: true, sound: true});
}

async function firefox(work, downloads) {
  const puppeteer = require("puppeteer-core");
  const exe = onPath(["firefox-esr", "firefox"]);
  if (!exe) throw new Error("no firefox-esr on PATH (tools/install-test-deps installs it)");
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: exe, headless: true,
    extraPrefsFirefox: {"browser.download.dir": downloads, "browser.download.folderList": 2,
                        "browser.download.useDownloadDir": true,
                        "browser.download.always_ask_before_handling_new_types": false,
                        "media.autoplay.default": 0, "network.proxy.type": 0}});
  // BiDi's input.setFiles refuses a folder (NS_ERROR_FILE_IS_DIRECTORY).
  // Without a sound device (no PulseAudio here) its audio sink fails.
  return puppeteerEngine("firefox", browser, async () => {}, {folders: false, sound: false});
}

function puppeteerEngine(name, browser, prepare, can) {
  const requests = [];
  return {
    name,
    can: {...can, requests: true},
    requests,
    async newPage() {
      const page = await browser.newPage();
      page.setDefaultTimeout(STEP_MS);
      page.on("request", (r) => requests.push(r.url()));
      await prepare(page);
      return page;
    },
    close: () => browser.close(),
  };
}

// ---- WebKit, through WebKitWebDriver and selenium-webdriver ----------------------------

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

async function webkit(work, downloads) {
  const {Builder} = require("selenium-webdriver");
  const driverExe = "/usr/bin/WebKitWebDriver";
  const browserExe = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                      "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"].find(fs.existsSync);
  if (!fs.existsSync(driverExe) || !browserExe) {
    throw new Error("no WebKitWebDriver or MiniBrowser (tools/install-test-deps installs them)");
  }
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
    throw new Error("WebKit needs an X server: run the test under xvfb-run");
  }
  // A home of its own, whose download folder is `downloads`.
  const home = fs.mkdtempSync(path.join(work, "webkit-home-"));
  fs.mkdirSync(path.join(home, ".config"));
  fs.writeFileSync(path.join(home, ".config", "user-dirs.dirs"),
                   "XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n");
  const port = await freePort();
  const server = cp.spawn(driverExe, ["--port=" + port], {
    stdio: "ignore",
    env: {...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config")},
  });
  let driver = null;
  for (let tries = 0; !driver; ++tries) {
    try {
      driver = await new Builder().usingServer("http://127.0.0.1:" + port).withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": {binary: browserExe, args: ["--automation"]},
      }).build();
    } catch (e) {
      if (tries > 50) { server.kill(); throw e; }
      await new Promise((r) => setTimeout(r, 200));
    }
  }
  await driver.manage().setTimeouts({script: STEP_MS, pageLoad: STEP_MS, implicit: 0});
  return {
    name: "webkit",
    // A folder's path gives one empty file; its console and requests are
    // not seen through the driver.
    can: {folders: false, requests: false, sound: true},
    requests: [],
    newPage: async () => webkitPage(driver),
    close: async () => {
      try { await driver.quit(); } finally { server.kill(); }
    },
  };
}

// `fn` run in the page with `args` (JSON), awaited there: its value, or
// its failure thrown here.
async function runIn(driver, fn, args) {
  const r = await driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1];\n" +
    "Promise.resolve().then(() => (" + fn.toString() + ")(...arguments[0]))" +
    ".then((v) => done({v: v === undefined ? null : v}), (e) => done({e: String(e && e.stack || e)}));",
    args);
  if (r && r.e !== undefined) throw new Error("in the page: " + r.e);
  return r ? r.v : null;
}

function webkitPage(driver) {
  const {By} = require("selenium-webdriver");
  const page = {
    goto: (url) => driver.get(url),
    evaluate: (fn, ...args) => runIn(driver, fn, args),
    async waitForFunction(fn, opts, ...args) {
      const limit = (opts && opts.timeout) || STEP_MS;
      for (let waited = 0; ; waited += 100) {
        const v = await runIn(driver, fn, args);
        if (v) return v;
        if (waited >= limit) throw new Error("waiting failed: " + fn.toString().slice(0, 200));
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    waitForSelector: (sel) => page.waitForFunction((s) => !!document.querySelector(s), {}, sel),
    click: async (sel) => (await driver.findElement(By.css(sel))).click(),
    $: async (sel) => {
      const el = await driver.findElement(By.css(sel));
      return {uploadFile: (...files) => el.sendKeys(files.join("\n"))};
    },
    $eval: (sel, fn, ...args) => runIn(driver, new Function("s", "a",
      "return (" + fn.toString() + ")(document.querySelector(s), ...a);"), [sel, args]),
    $$eval: (sel, fn, ...args) => runIn(driver, new Function("s", "a",
      "return (" + fn.toString() + ")([...document.querySelectorAll(s)], ...a);"), [sel, args]),
    select: (sel, value) => runIn(driver, (s, v) => {
      const el = document.querySelector(s);
      el.value = v;
      el.dispatchEvent(new Event("change", {bubbles: true}));
    }, [sel, value]),
    // The page's width as near `width` as the window goes (MiniBrowser's
    // is 447 px at least, for its toolbar): the width it has.
    setViewport: async ({width, height}) => {
      await driver.manage().window().setRect({width, height});
      return runIn(driver, () => window.innerWidth, []);
    },
    // The window's picture, from the top of the page: what is in view
    // (a picture of the whole body hangs WebKitWebDriver after a while).
    async screenshot({path: file}) {
      await runIn(driver, () => window.scrollTo(0, 0), []);
      fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
    },
    on() {},
    close: async () => {},
  };
  return page;
}

const ENGINES = {chromium, firefox, webkit};

// Starts the engine `name`, its downloads going into `downloads`.
function launch(name, work, downloads) {
  if (!ENGINES[name]) throw new Error("no engine " + name + " (chromium, firefox, webkit)");
  return ENGINES[name](work, downloads);
}

module.exports = {launch, names: Object.keys(ENGINES), STEP_MS};
