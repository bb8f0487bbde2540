// The extension's service worker: keeps one connection to the app's native-messaging host, which
// the browser starts for it, and answers the host's requests with the browser's windows, tabs and
// rendered pages. When the host goes away (the app's data removal, a crash, an update) it connects
// again after a growing pause; an alarm wakes the worker to try again if the browser stopped it.
importScripts("bridge.js");

var bridge = self.LarkspanBridge;

var FIRST_RETRY_MS = 1000;
var LONGEST_RETRY_MS = 30000;
// A host that lived this long was working; the next retry starts from the first pause again.
var HEALTHY_CONNECTION_MS = 30000;
var RECONNECT_ALARM = "larkspan-bridge-reconnect";

var browserApi = {
  setTimeout: function (callback, milliseconds) {
    return setTimeout(callback, milliseconds);
  },
  clearTimeout: function (timer) {
    clearTimeout(timer);
  },
  installType: function () {
    return chrome.management.getSelf().then(function (info) {
      return info.installType;
    });
  },
  // The brands the browser names itself by; none where it does not say.
  brands: function () {
    var data = self.navigator && self.navigator.userAgentData;
    return data && Array.isArray(data.brands) ? data.brands : [];
  },
  allWindows: function () {
    return chrome.windows.getAll({ populate: true, windowTypes: ["normal"] });
  },
  getTab: function (tabId) {
    return chrome.tabs.get(tabId);
  },
  watchTab: function (tabId, handlers) {
    function updated(id, changeInfo, tab) {
      if (id === tabId) handlers.updated(tab);
    }
    function removed(id) {
      if (id === tabId) handlers.removed();
    }
    chrome.tabs.onUpdated.addListener(updated);
    chrome.tabs.onRemoved.addListener(removed);
    return function () {
      chrome.tabs.onUpdated.removeListener(updated);
      chrome.tabs.onRemoved.removeListener(removed);
    };
  },
  // The script's value is that of its last expression, the percent-encoded page. It runs in the
  // extension's own isolated world, so nothing the page defines can change what it reads.
  runCaptureScript: function (tabId, file) {
    return chrome.scripting.executeScript({ target: { tabId: tabId }, files: [file] }).then(function (results) {
      return results && results.length > 0 ? results[0].result : undefined;
    });
  },
};

var connection = null;
var retryDelay = FIRST_RETRY_MS;
var retryTimer = null;

function connect() {
  if (connection !== null) return;
  if (retryTimer !== null) {
    clearTimeout(retryTimer);
    retryTimer = null;
  }
  var port;
  try {
    port = chrome.runtime.connectNative(bridge.NATIVE_HOST_NAME);
  } catch (error) {
    scheduleReconnect(false);
    return;
  }
  var current = { port: port, open: true, since: Date.now(), heard: false };
  connection = current;

  port.onMessage.addListener(function (message) {
    current.heard = true;
    bridge.handleMessage(browserApi, message, function (response) {
      // An answer for a host that has gone is dropped: a new host never asked for it.
      if (!current.open) return;
      try {
        current.port.postMessage(response);
      } catch (error) {
        // The port closed in between; its disconnect handler reconnects.
      }
    });
  });
  port.onDisconnect.addListener(function () {
    void chrome.runtime.lastError;  // read, so the browser does not report it as unchecked
    current.open = false;
    if (connection === current) connection = null;
    scheduleReconnect(current.heard || Date.now() - current.since >= HEALTHY_CONNECTION_MS);
  });
  // The host reads nothing else until it has this.
  port.postMessage(bridge.readyMessage());
}

function scheduleReconnect(wasHealthy) {
  if (retryTimer !== null) return;
  if (wasHealthy) retryDelay = FIRST_RETRY_MS;
  var delay = retryDelay;
  retryDelay = Math.min(retryDelay * 2, LONGEST_RETRY_MS);
  retryTimer = setTimeout(function () {
    retryTimer = null;
    connect();
  }, delay);
}

chrome.runtime.onStartup.addListener(connect);
chrome.runtime.onInstalled.addListener(connect);
chrome.alarms.onAlarm.addListener(function (alarm) {
  if (alarm.name === RECONNECT_ALARM) connect();
});
chrome.alarms.get(RECONNECT_ALARM).then(function (existing) {
  if (!existing) chrome.alarms.create(RECONNECT_ALARM, { periodInMinutes: 1 });
});
connect();
