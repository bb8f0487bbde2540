// The extension's bridge logic against a fake browser and hand-driven timers: what it ignores,
// that every request gets exactly one answer, and the errors a capture ends with.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const bridge = require(path.join(__dirname, "..", "..", "..", "resources", "extension", "bridge.js"));

const ID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

function request(command, extra) {
  return Object.assign({ protocolVersion: 1, requestId: ID, command: command }, extra || {});
}

// Timers that run only when the test moves the clock.
function fakeClock() {
  let now = 0;
  let next = 1;
  const pending = new Map();
  return {
    setTimeout(callback, milliseconds) {
      const id = next++;
      pending.set(id, { at: now + milliseconds, callback });
      return id;
    },
    clearTimeout(id) {
      pending.delete(id);
    },
    advance(milliseconds) {
      now += milliseconds;
      for (const [id, timer] of [...pending].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at <= now && pending.has(id)) {
          pending.delete(id);
          timer.callback();
        }
      }
    },
    pendingCount: () => pending.size,
  };
}

// A browser with the given tabs; each capture answers what `script` gives for the tab.
function fakeBrowser(options) {
  const clock = fakeClock();
  const tabs = new Map((options.tabs || []).map((tab) => [tab.id, Object.assign({}, tab)]));
  const watchers = new Set();
  const api = {
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    installType: options.installType || (() => Promise.resolve("normal")),
    brands: () => options.brands || [],
    allWindows: () => Promise.resolve(options.windows || []),
    getTab: (id) => (tabs.has(id) ? Promise.resolve(Object.assign({}, tabs.get(id))) : Promise.reject(new Error("No tab with id"))),
    watchTab(id, handlers) {
      const watcher = { id, handlers };
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    runCaptureScript: (id, file) => {
      assert.equal(file, "injected-scripts/renderedContent.raw.js");
      return options.script(tabs.get(id));
    },
  };
  return {
    api,
    clock,
    watcherCount: () => watchers.size,
    update(id, changes) {
      Object.assign(tabs.get(id), changes);
      for (const watcher of [...watchers]) if (watcher.id === id) watcher.handlers.updated(Object.assign({}, tabs.get(id)));
    },
    // The tab changes without the browser telling the worker.
    changeQuietly(id, changes) {
      Object.assign(tabs.get(id), changes);
    },
    close(id) {
      tabs.delete(id);
      for (const watcher of [...watchers]) if (watcher.id === id) watcher.handlers.removed();
    },
  };
}

function collector() {
  const posted = [];
  return { posted, post: (message) => posted.push(message) };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

async function answerTo(browser, message) {
  const out = collector();
  await bridge.handleMessage(browser.api, message, out.post);
  assert.equal(out.posted.length, 1, "exactly one answer");
  return out.posted[0];
}

const webTab = (changes) => Object.assign({ id: 7, index: 0, url: "https://example.com/a", title: "A", status: "complete" }, changes);

test("messages that are no request of this protocol are ignored", async () => {
  const browser = fakeBrowser({});
  const messages = [
    null,
    "ping",
    [request("ping")],
    { ready: true },
    request("ping", { protocolVersion: 2 }),
    request("ping", { protocolVersion: "1" }),
    request("ping", { requestId: "not-a-uuid" }),
    request("ping", { requestId: 42 }),
  ];
  for (const message of messages) {
    const out = collector();
    assert.equal(await bridge.handleMessage(browser.api, message, out.post), false);
    assert.deepEqual(out.posted, [], JSON.stringify(message));
  }
});

test("a request with a command it does not know gets one error answer", async () => {
  const answer = await answerTo(fakeBrowser({}), request("openTab", { url: "https://example.com" }));
  assert.deepEqual(answer.error.code, "unknown_command");
  assert.equal(answer.requestId, ID);
  assert.equal(answer.protocolVersion, 1);
});

test("ping answers the install type, or an error when the browser gives none", async () => {
  assert.deepEqual(await answerTo(fakeBrowser({ installType: () => Promise.resolve("development") }), request("ping")), {
    protocolVersion: 1,
    requestId: ID,
    extensionInstallType: "development",
  });
  const failed = await answerTo(fakeBrowser({ installType: () => Promise.reject(new Error("gone")) }), request("ping"));
  assert.equal(failed.error.code, "install_type_unavailable");
  assert.equal(failed.extensionInstallType, undefined);
});

test("windows and tabs are listed in order from 0, tabs the extension may not read without address", async () => {
  const windows = [
    { id: 11, tabs: [{ id: 5, index: 1, title: "B", url: "https://b.example/" }, { id: 4, index: 0 }] },
    { id: 12, tabs: [{ id: -1, index: 0, title: "devtools" }, { id: 6, index: 1, title: "C", url: "http://c.example/" }] },
  ];
  const answer = await answerTo(fakeBrowser({ windows }), request("enumerateTabs"));
  assert.deepEqual(answer.windows, [
    { windowId: 11, index: 0, tabs: [{ tabId: 4, index: 0, title: "", url: "" }, { tabId: 5, index: 1, title: "B", url: "https://b.example/" }] },
    { windowId: 12, index: 1, tabs: [{ tabId: 6, index: 1, title: "C", url: "http://c.example/" }] },
  ]);
});

test("the tab list names the browser that answers by its own brand", async () => {
  const cases = [
    [[{ brand: "Chromium", version: "120" }, { brand: "Not_A Brand", version: "8" }], "Chromium"],
    [[{ brand: "Not:A-Brand", version: "99" }, { brand: "Google Chrome", version: "120" }, { brand: "Chromium", version: "120" }], "Google Chrome"],
    [[{ brand: "Chromium" }, { brand: "Microsoft Edge" }], "Microsoft Edge"],
    [[{ brand: "Not A(Brand" }], undefined],
    [[], undefined],
  ];
  for (const [brands, expected] of cases) {
    const answer = await answerTo(fakeBrowser({ windows: [], brands }), request("enumerateTabs"));
    assert.equal(answer.browserName, expected, JSON.stringify(brands));
    assert.equal("browserName" in answer, expected !== undefined);
  }
});

test("a loaded page is captured and its percent-encoded answer decoded", async () => {
  const html = '<article data-larkspan-source="x"><p>栖铃 100% 😀</p></article>';
  const browser = fakeBrowser({ tabs: [webTab()], script: () => Promise.resolve(encodeURIComponent(html)) });
  assert.equal((await answerTo(browser, request("captureTab", { tabId: 7 }))).html, html);

  const raw = fakeBrowser({ tabs: [webTab()], script: () => Promise.resolve("<p>100%</p>") });
  assert.equal((await answerTo(raw, request("captureTab", { tabId: 7 }))).html, "<p>100%</p>");
});

test("a page still loading is captured once the browser reports it loaded", async () => {
  const browser = fakeBrowser({ tabs: [webTab({ status: "loading" })], script: () => Promise.resolve("%3Cp%3Edone%3C%2Fp%3E") });
  const out = collector();
  const done = bridge.handleMessage(browser.api, request("captureTab", { tabId: 7 }), out.post);
  await settle();
  assert.deepEqual(out.posted, []);
  browser.update(7, { status: "complete" });
  await done;
  assert.deepEqual(out.posted.map((answer) => answer.html), ["<p>done</p>"]);
  assert.equal(browser.watcherCount(), 0);
  assert.equal(browser.clock.pendingCount(), 0);
});

test("a load whose update event the worker missed is seen at the next look", async () => {
  const browser = fakeBrowser({ tabs: [webTab({ status: "loading" })], script: () => Promise.resolve("seen") });
  const out = collector();
  const done = bridge.handleMessage(browser.api, request("captureTab", { tabId: 7 }), out.post);
  await settle();
  browser.changeQuietly(7, { status: "complete" });
  browser.clock.advance(bridge.LOAD_POLL_MS);
  await done;
  assert.deepEqual(out.posted.map((answer) => answer.html), ["seen"]);
  assert.equal(browser.clock.pendingCount(), 0);
});

test("a page that never finishes loading gives one load time-out, and nothing after it", async () => {
  let scripted = 0;
  const browser = fakeBrowser({ tabs: [webTab({ status: "loading" })], script: () => (scripted++, Promise.resolve("late")) });
  const out = collector();
  const done = bridge.handleMessage(browser.api, request("captureTab", { tabId: 7 }), out.post);
  await settle();
  browser.clock.advance(bridge.LOAD_TIMEOUT_MS - 1);
  await settle();
  assert.deepEqual(out.posted, []);
  browser.clock.advance(1);
  await done;
  assert.deepEqual(out.posted.map((answer) => answer.error.code), ["tab_load_timeout"]);
  // It finishing later runs nothing and answers nothing.
  assert.equal(browser.watcherCount(), 0);
  browser.update(7, { status: "complete" });
  await settle();
  assert.equal(scripted, 0);
  assert.equal(out.posted.length, 1);
  assert.ok(bridge.LOAD_TIMEOUT_MS + bridge.SCRIPT_TIMEOUT_MS < 12000, "answered within the app's socket time-out");
});

test("a page whose script never answers gives one capture time-out; its late answer is dropped", async () => {
  let finishScript;
  const browser = fakeBrowser({ tabs: [webTab()], script: () => new Promise((resolve) => (finishScript = resolve)) });
  const out = collector();
  const done = bridge.handleMessage(browser.api, request("captureTab", { tabId: 7 }), out.post);
  await settle();
  browser.clock.advance(bridge.SCRIPT_TIMEOUT_MS);
  await done;
  finishScript("late");
  await settle();
  assert.deepEqual(out.posted.map((answer) => answer.error.code), ["capture_timeout"]);
});

test("captures that cannot be made end with their codes", async () => {
  const cases = [
    { name: "no tab id", message: request("captureTab"), code: "invalid_tab_id" },
    { name: "tab id not an integer", message: request("captureTab", { tabId: 1.5 }), code: "invalid_tab_id" },
    { name: "no such tab", message: request("captureTab", { tabId: 99 }), code: "tab_not_found" },
    { name: "discarded tab", tab: webTab({ discarded: true, status: "unloaded" }), code: "tab_discarded" },
    { name: "browser page", tab: webTab({ url: "chrome://settings/" }), code: "tab_not_capturable" },
    { name: "address withheld", tab: webTab({ url: undefined }), code: "tab_not_capturable" },
    { name: "script refused", tab: webTab(), script: () => Promise.reject(new Error("Frame is showing error page")), code: "capture_failed" },
    { name: "script gave nothing", tab: webTab(), script: () => Promise.resolve(undefined), code: "capture_failed" },
  ];
  for (const row of cases) {
    const browser = fakeBrowser({ tabs: row.tab ? [row.tab] : [webTab()], script: row.script || (() => Promise.resolve("x")) });
    const answer = await answerTo(browser, row.message || request("captureTab", { tabId: 7 }));
    assert.equal(answer.error && answer.error.code, row.code, row.name);
    assert.equal(answer.html, undefined, row.name);
  }
});

test("a tab closed while it loads gives one answer", async () => {
  const browser = fakeBrowser({ tabs: [webTab({ status: "loading" })], script: () => Promise.resolve("x") });
  const out = collector();
  const done = bridge.handleMessage(browser.api, request("captureTab", { tabId: 7 }), out.post);
  await settle();
  browser.close(7);
  await done;
  browser.clock.advance(bridge.LOAD_TIMEOUT_MS);
  await settle();
  assert.deepEqual(out.posted.map((answer) => answer.error.code), ["tab_not_found"]);
});

test("an answer larger than the host takes becomes an error", async () => {
  const answer = (html) => ({ protocolVersion: 1, requestId: ID, html: html });
  const limit = JSON.stringify(answer("")).length + 30;
  assert.equal(bridge.fitsMessageLimit(answer("a".repeat(30)), limit), true);
  assert.equal(bridge.fitsMessageLimit(answer("a".repeat(31)), limit), false);
  // Fewer UTF-16 units than the limit, more bytes once written as UTF-8; and just as many bytes.
  assert.equal(bridge.fitsMessageLimit(answer("栖".repeat(11)), limit), false);
  assert.equal(bridge.fitsMessageLimit(answer("栖".repeat(10)), limit), true);
  assert.equal(bridge.fitsMessageLimit(answer("😀".repeat(7) + "ab"), limit), true);

  const chinese = "栖".repeat(Math.ceil(bridge.MAX_MESSAGE_BYTES / 3));
  const browser = fakeBrowser({ tabs: [webTab()], script: () => Promise.resolve(chinese) });
  assert.deepEqual((await answerTo(browser, request("captureTab", { tabId: 7 }))).error.code, "capture_too_large");
});
