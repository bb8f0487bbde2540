// The in-tab capture script: run in a loaded tab as one expression, it answers the tab's rendered
// HTML, percent-encoded (encodeURIComponent) so that any text survives the trip back as one string.
//
// Pages of a known source carry the attribute "data-larkspan-source" ("x", "wechat") on an element
// that wraps their content. A ChatGPT conversation is answered as one <article> holding the turns,
// with the capture markers that the import's quality check reads: completeness, stability, the
// reason of an incomplete capture, the turn count, the turn manifest, the role sequence and a
// fingerprint of the captured branch. The script only reads the page; it changes nothing in it.
(function () {
  "use strict";

  var MAX_CAPTURE_CHARACTERS = 20000000;

  function hostOf(location) {
    return String(location.hostname || "").toLowerCase().replace(/^www\./, "");
  }

  function escapeHtml(text) {
    return String(text)
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;");
  }

  // encodeURIComponent refuses lone surrogates; they become U+FFFD first.
  function percentEncode(text) {
    try {
      return encodeURIComponent(text);
    } catch (e) {
      var out = "";
      for (var i = 0; i < text.length; i++) {
        var c = text.charCodeAt(i);
        if (c >= 0xd800 && c <= 0xdbff) {
          var next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
          if (next >= 0xdc00 && next <= 0xdfff) {
            out += text.charAt(i) + text.charAt(i + 1);
            i++;
          } else {
            out += "\ufffd";
          }
        } else if (c >= 0xdc00 && c <= 0xdfff) {
          out += "\ufffd";
        } else {
          out += text.charAt(i);
        }
      }
      return encodeURIComponent(out);
    }
  }

  function fnv1a32(text) {
    var hash = 0x811c9dc5;
    for (var i = 0; i < text.length; i++) {
      hash ^= text.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return ("0000000" + hash.toString(16)).slice(-8);
  }

  // The whole document without its scripts; with a source marker, the body's content is wrapped in
  // an element carrying it, so that the marker survives when the body is parsed as a fragment.
  function captureDocument(sourceMarker, markedSelector) {
    var root = document.documentElement.cloneNode(true);
    var scripts = root.querySelectorAll("script");
    for (var i = 0; i < scripts.length; i++) scripts[i].remove();
    // Images drawn from a lazy source keep the address the page resolved.
    var liveImages = document.documentElement.querySelectorAll("img");
    var clonedImages = root.querySelectorAll("img");
    if (liveImages.length === clonedImages.length) {
      for (var j = 0; j < liveImages.length; j++) {
        var current = liveImages[j].currentSrc;
        var written = clonedImages[j].getAttribute("src") || "";
        if (current && !/^data:/i.test(current) && (written === "" || /^data:/i.test(written))) {
          clonedImages[j].setAttribute("src", current);
        }
      }
    }
    if (sourceMarker) {
      var marked = markedSelector ? root.querySelector(markedSelector) : null;
      if (marked) {
        marked.setAttribute("data-larkspan-source", sourceMarker);
      } else {
        var body = root.querySelector("body");
        if (body) {
          var wrapper = document.createElement("div");
          wrapper.setAttribute("data-larkspan-source", sourceMarker);
          while (body.firstChild) wrapper.appendChild(body.firstChild);
          body.appendChild(wrapper);
        }
      }
    }
    return "<!DOCTYPE html>\n" + root.outerHTML;
  }

  function messageRole(element) {
    return String(element.getAttribute("data-message-author-role") || "").trim().toLowerCase();
  }

  function isStreaming() {
    return !!document.querySelector(
      '[data-testid="stop-button"], .result-streaming, [data-is-streaming="true"]'
    );
  }

  // Consecutive messages of one role (an answer split around tool calls) make one turn.
  function collectTurns() {
    var messages = document.querySelectorAll("[data-message-author-role]");
    var turns = [];
    for (var i = 0; i < messages.length; i++) {
      var role = messageRole(messages[i]);
      if (role !== "user" && role !== "assistant") continue;
      var id = messages[i].getAttribute("data-message-id") || "";
      var last = turns.length ? turns[turns.length - 1] : null;
      if (last && last.role === role) {
        last.html += messages[i].innerHTML;
        last.key += "," + id;
      } else {
        turns.push({ role: role, html: messages[i].innerHTML, key: role + ":" + id });
      }
    }
    return turns;
  }

  function captureChatGpt() {
    var turns = collectTurns();
    var completeness = "complete";
    var stability = isStreaming() ? "unstable" : "stable";
    var reason = "";
    var withRoles = true;
    var fallbackTurns = null;

    if (turns.length === 0) {
      fallbackTurns = document.querySelectorAll('article[data-testid^="conversation-turn"]');
      if (fallbackTurns.length) {
        completeness = "incomplete";
        reason = "fallback_without_roles";
        withRoles = false;
      } else {
        completeness = "incomplete";
        reason = "empty_conversation";
      }
    } else if (stability === "unstable") {
      completeness = "incomplete";
      reason = "unstable";
    } else if (turns[0].role !== "user" || turns.length % 2 !== 0) {
      completeness = "incomplete";
      reason = "role_missing";
    }

    var body = "";
    var keys = [];
    var manifest = [];
    var sequence = [];
    if (withRoles) {
      for (var i = 0; i < turns.length; i++) {
        body += '<div data-message-author-role="' + turns[i].role + '">' + turns[i].html + "</div>";
        keys.push(turns[i].key);
        manifest.push(i + ":" + turns[i].role);
        sequence.push(turns[i].role);
      }
    } else {
      for (var j = 0; j < fallbackTurns.length; j++) {
        body += "<div>" + fallbackTurns[j].innerHTML + "</div>";
        keys.push(String(fallbackTurns[j].textContent || "").slice(0, 200));
      }
    }
    var turnCount = withRoles ? turns.length : fallbackTurns.length;
    if (body.length > MAX_CAPTURE_CHARACTERS) {
      completeness = "incomplete";
      reason = "capture_over_limit";
      body = "";
      manifest = [];
      sequence = [];
    }

    var opening =
      '<article data-larkspan-source="chatgpt"' +
      ' data-ls-capture-completeness="' + completeness + '"' +
      ' data-ls-capture-reason="' + reason + '"' +
      ' data-ls-capture-stability="' + stability + '"' +
      ' data-ls-turn-count="' + turnCount + '"' +
      ' data-ls-turn-manifest="' + manifest.join(",") + '"' +
      ' data-ls-role-sequence="' + sequence.join(",") + '"' +
      ' data-ls-active-branch-fingerprint="fnv1a32:' + fnv1a32(keys.join("\n")) + '">';
    var title = document.title ? "<h1>" + escapeHtml(document.title) + "</h1>" : "";
    return opening + title + body + "</article>";
  }

  var host = hostOf(window.location);
  var path = String(window.location.pathname || "");
  var html;
  if (host === "chatgpt.com" || host === "chat.openai.com") {
    html = captureChatGpt();
  } else if (/^(mobile\.)?(x|twitter)\.com$/.test(host)) {
    html = captureDocument("x", null);
  } else if (host === "mp.weixin.qq.com" && path === "/s") {
    html = captureDocument("wechat", "#js_content");
  } else {
    html = captureDocument(null, null);
  }
  return percentEncode(html);
})()
