// What the extension says on the bridge to the app's native-messaging host, kept apart from the
// browser: the service worker hands in the browser's operations (`api`), tests hand in fakes.
//
// The host forwards one request at a time and waits for its answer before the next, so every
// request gets exactly one answer, and always within the app's socket time-out (12 s): a capture
// that cannot finish in time answers with an error instead of leaving the host waiting. Messages
// that are not requests of this protocol are ignored, since there is nobody to answer.
(function (root) {
  "use strict";

  var PROTOCOL_VERSION = 1;
  var NATIVE_HOST_NAME = "com.larkspan.chrome_bridge";
  // The host refuses a frame from the extension above this many bytes of JSON, and ends.
  var MAX_MESSAGE_BYTES = 64 * 1024 * 1024;
  // Together below the app's 12 s, leaving the host and the socket their share.
  var LOAD_TIMEOUT_MS = 7000;
  var SCRIPT_TIMEOUT_MS = 3000;
  var COMMAND_TIMEOUT_MS = 8000;
  var LOAD_POLL_MS = 250;
  var CAPTURE_SCRIPT_FILE = "injected-scripts/renderedContent.raw.js";
  var UUID_PATTERN = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;

  function BridgeFailure(code, message) {
    this.code = code;
    this.message = message || code;
  }

  function fail(code, message) {
    return new BridgeFailure(code, message);
  }

  function errorText(error) {
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function readyMessage() {
    return { protocolVersion: PROTOCOL_VERSION, ready: true };
  }

  // A request of this protocol that can be answered: its version and an id to echo.
  function isRequest(message) {
    return (
      message !== null &&
      typeof message === "object" &&
      !Array.isArray(message) &&
      message.protocolVersion === PROTOCOL_VERSION &&
      typeof message.requestId === "string" &&
      UUID_PATTERN.test(message.requestId)
    );
  }

  // Whether the host takes the message: its JSON text, as the browser hands it on, in UTF-8.
  // JSON.stringify writes a lone surrogate escaped, so the text always encodes as it stands.
  function fitsMessageLimit(message, limit) {
    var bytes = limit === undefined ? MAX_MESSAGE_BYTES : limit;
    var json = JSON.stringify(message);
    if (json.length * 3 <= bytes) return true;  // at most three bytes a UTF-16 unit
    if (json.length > bytes) return false;  // at least one
    return new TextEncoder().encode(json).length <= bytes;
  }

  // The in-tab script answers percent-encoded text; text that does not decode is taken as it is.
  function decodeCapture(text) {
    try {
      return decodeURIComponent(text);
    } catch (e) {
      return text;
    }
  }

  function isWebAddress(url) {
    return typeof url === "string" && /^https?:\/\//i.test(url);
  }

  // Windows and tabs in the browser's order, counted from 0. A tab the extension may not read
  // (no host permission, so the browser withholds its address) is listed without title or address.
  function windowsToBridge(windows) {
    var result = [];
    (windows || []).forEach(function (window) {
      if (!window || !Number.isSafeInteger(window.id)) return;
      var tabs = [];
      (window.tabs || []).forEach(function (tab) {
        if (!tab || !Number.isSafeInteger(tab.id) || tab.id < 0 || !Number.isSafeInteger(tab.index)) return;
        tabs.push({
          tabId: tab.id,
          index: tab.index,
          title: typeof tab.title === "string" ? tab.title : "",
          url: typeof tab.url === "string" ? tab.url : "",
        });
      });
      tabs.sort(function (a, b) {
        return a.index - b.index;
      });
      result.push({ windowId: window.id, index: result.length, tabs: tabs });
    });
    return result;
  }

  // The browser's own name from its brand list (navigator.userAgentData.brands): the first brand
  // that is neither the engine ("Chromium") nor one of the made-up brands browsers add so that
  // nobody matches the list exactly; "Chromium" when the engine is all there is.
  function browserName(brands) {
    var names = (Array.isArray(brands) ? brands : [])
      .map(function (entry) {
        return entry && typeof entry.brand === "string" ? entry.brand.trim() : "";
      })
      .filter(function (name) {
        return name !== "" && !/not.*brand/i.test(name);
      });
    var own = names.filter(function (name) {
      return name !== "Chromium";
    });
    if (own.length > 0) return own[0];
    return names.length > 0 ? names[0] : undefined;
  }

  // Settles with the promise, or fails with the given failure once the time is up.
  function withDeadline(api, promise, milliseconds, failure) {
    return new Promise(function (resolve, reject) {
      var timer = api.setTimeout(function () {
        reject(failure);
      }, milliseconds);
      promise.then(
        function (value) {
          api.clearTimeout(timer);
          resolve(value);
        },
        function (error) {
          api.clearTimeout(timer);
          reject(error);
        }
      );
    });
  }

  // Resolves with the tab once the browser reports it loaded. The update event answers at once,
  // but a listener added while the page loads may start after its last event (the registration
  // and the look travel apart): looking again every little while covers that.
  function waitUntilLoaded(api, tabId, milliseconds) {
    return new Promise(function (resolve, reject) {
      var settled = false;
      var stopWatching = function () {};
      var deadline = null;
      var nextLook = null;
      function finish(callback, value) {
        if (settled) return;
        settled = true;
        api.clearTimeout(deadline);
        if (nextLook !== null) api.clearTimeout(nextLook);
        stopWatching();
        callback(value);
      }
      function look() {
        nextLook = null;
        api.getTab(tabId).then(
          function (tab) {
            if (tab && tab.status === "complete") finish(resolve, tab);
            else if (!settled) nextLook = api.setTimeout(look, LOAD_POLL_MS);
          },
          function () {
            finish(reject, fail("tab_not_found", "no tab with this id"));
          }
        );
      }
      stopWatching = api.watchTab(tabId, {
        updated: function (tab) {
          if (tab && tab.status === "complete") finish(resolve, tab);
        },
        removed: function () {
          finish(reject, fail("tab_not_found", "the tab was closed while it loaded"));
        },
      });
      deadline = api.setTimeout(function () {
        finish(reject, fail("tab_load_timeout", "the page did not finish loading in time"));
      }, milliseconds);
      look();
    });
  }

  function capture(api, tabId) {
    if (!Number.isSafeInteger(tabId) || tabId < 0) return Promise.reject(fail("invalid_tab_id", "captureTab needs a tab id"));
    return api
      .getTab(tabId)
      .then(
        function (tab) {
          return tab;
        },
        function () {
          throw fail("tab_not_found", "no tab with this id");
        }
      )
      .then(function (tab) {
        if (!tab) throw fail("tab_not_found", "no tab with this id");
        if (tab.discarded) throw fail("tab_discarded", "the browser unloaded this tab to save memory");
        if (!isWebAddress(tab.url)) throw fail("tab_not_capturable", "only web pages can be captured");
        return waitUntilLoaded(api, tabId, LOAD_TIMEOUT_MS);
      })
      .then(function () {
        var run = api.runCaptureScript(tabId, CAPTURE_SCRIPT_FILE).then(
          function (value) {
            return value;
          },
          function (error) {
            throw error instanceof BridgeFailure ? error : fail("capture_failed", errorText(error));
          }
        );
        return withDeadline(api, run, SCRIPT_TIMEOUT_MS, fail("capture_timeout", "the page did not answer in time"));
      })
      .then(function (value) {
        if (typeof value !== "string") throw fail("capture_failed", "the page gave no content");
        return decodeCapture(value);
      });
  }

  // Carries out one request; resolves with the answer's own fields.
  function carryOut(api, request) {
    switch (request.command) {
      case "ping":
        return withDeadline(api, api.installType(), COMMAND_TIMEOUT_MS, fail("ping_timeout")).then(
          function (installType) {
            if (typeof installType !== "string" || installType === "") throw fail("install_type_unavailable");
            return { extensionInstallType: installType };
          },
          function (error) {
            throw error instanceof BridgeFailure ? error : fail("install_type_unavailable", errorText(error));
          }
        );
      case "enumerateTabs":
        return withDeadline(api, api.allWindows(), COMMAND_TIMEOUT_MS, fail("enumeration_timeout")).then(
          function (windows) {
            var answer = { windows: windowsToBridge(windows) };
            var name = browserName(api.brands ? api.brands() : []);
            if (name !== undefined) answer.browserName = name;
            return answer;
          },
          function (error) {
            throw error instanceof BridgeFailure ? error : fail("enumeration_failed", errorText(error));
          }
        );
      case "captureTab":
        return capture(api, request.tabId).then(function (html) {
          return { html: html };
        });
      default:
        return Promise.reject(fail("unknown_command", "this extension does not know the command"));
    }
  }

  // Answers the request exactly once through `post`, whatever happens while it is carried out.
  // Returns a promise that settles once the answer is posted (or the message is ignored).
  function handleMessage(api, message, post) {
    if (!isRequest(message)) return Promise.resolve(false);
    var answered = false;
    function answer(fields) {
      if (answered) return;
      answered = true;
      var response;
      try {
        response = { protocolVersion: PROTOCOL_VERSION, requestId: message.requestId };
        Object.keys(fields).forEach(function (key) {
          response[key] = fields[key];
        });
        if (!fitsMessageLimit(response)) {
          response = errorResponse("capture_too_large", "the page is larger than the bridge carries");
        }
      } catch (error) {
        response = errorResponse("internal_error", errorText(error));
      }
      post(response);
    }
    function errorResponse(code, text) {
      return { protocolVersion: PROTOCOL_VERSION, requestId: message.requestId, error: { code: code, message: text } };
    }
    var work;
    try {
      work = carryOut(api, message);
    } catch (error) {
      work = Promise.reject(error);
    }
    return work
      .then(
        function (fields) {
          answer(fields);
        },
        function (error) {
          var failure = error instanceof BridgeFailure ? error : fail("internal_error", errorText(error));
          answer({ error: { code: failure.code, message: failure.message } });
        }
      )
      .then(function () {
        return true;
      });
  }

  var LarkspanBridge = {
    PROTOCOL_VERSION: PROTOCOL_VERSION,
    NATIVE_HOST_NAME: NATIVE_HOST_NAME,
    MAX_MESSAGE_BYTES: MAX_MESSAGE_BYTES,
    LOAD_TIMEOUT_MS: LOAD_TIMEOUT_MS,
    SCRIPT_TIMEOUT_MS: SCRIPT_TIMEOUT_MS,
    COMMAND_TIMEOUT_MS: COMMAND_TIMEOUT_MS,
    LOAD_POLL_MS: LOAD_POLL_MS,
    CAPTURE_SCRIPT_FILE: CAPTURE_SCRIPT_FILE,
    readyMessage: readyMessage,
    isRequest: isRequest,
    fitsMessageLimit: fitsMessageLimit,
    decodeCapture: decodeCapture,
    windowsToBridge: windowsToBridge,
    browserName: browserName,
    handleMessage: handleMessage,
  };

  root.LarkspanBridge = LarkspanBridge;
  if (typeof module !== "undefined" && module.exports) module.exports = LarkspanBridge;
})(typeof self !== "undefined" ? self : globalThis);
