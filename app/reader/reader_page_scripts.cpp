/*
 * Holds the page's JavaScript as constant strings and maps script addresses to them and back. The
 * page loads the head scripts by the addresses headScriptAddress builds, and headScriptAt turns a
 * requested path into the source again; both rely on the names in kHeadScripts. The scripts share
 * no variables: each is a closed function that leaves its state in the document, as CSS classes or
 * an overlay element, or on the window object. Functions put on window are the entry points for
 * calls from outside the page. Escape is handled separately by the focus, lightbox and selection
 * scripts, each undoing its own part.
 */
#include "app/reader/reader_page_scripts.h"

#include "app/reader/reader_page_serving.h"

namespace ls::ReaderPageScripts {

// Compares text with runs of white space collapsed to one space, so a line break in the excerpt
// matches a space in the page. Only the first 140 characters are compared, and the match has to
// lie within a single text node. The old highlight is removed before the search, so a failed
// search leaves none. On success the parent element is marked, scrolled to the centre and unmarked
// after 2800 ms.
std::string_view locateExcerptScript() {
  static constexpr std::string_view script = R"JS(
(function () {
  function norm(s) { return String(s).replace(/\s+/g, ' ').trim(); }
  window.larkspanLocateExcerpt = function (excerpt) {
    if (typeof excerpt !== 'string' || excerpt.length === 0) return false;
    var needle = norm(excerpt).slice(0, 140);
    if (needle.length === 0) return false;
    var marked = document.querySelectorAll('.reader-target-highlight');
    for (var i = 0; i < marked.length; i++) marked[i].classList.remove('reader-target-highlight');
    if (!document.body) return false;
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    var node;
    while ((node = walker.nextNode())) {
      if (norm(node.nodeValue).indexOf(needle) === -1) continue;
      var el = node.parentElement;
      if (!el) return false;
      el.classList.add('reader-target-highlight');
      el.scrollIntoView({ behavior: 'smooth', block: 'center' });
      setTimeout(function () { el.classList.remove('reader-target-highlight'); }, 2800);
      return true;
    }
    return false;
  };
})();
)JS";
  return script;
}

// The focus class in the document is the only record of the focused block. A leaf block is a
// listed tag with no other container inside, so of a list item wrapping a paragraph only the
// paragraph counts. Double-click toggles the focus, but a block taller than 60% of the window is
// refused: 650 pixels in a window of 1000, for instance. The mousedown handler cancels the default
// on the second press to keep a word from being selected.
std::string_view focusBlockScript() {
  // __lsMoveFocus steps through the leaf blocks in document order and stops at both ends. With
  // nothing focused the index is -1, so either direction lands on block 0: min(-1 + 1, last) and
  // max(-1 - 1, 0) both give 0. It returns false when the page has no such block.
  static constexpr std::string_view script = R"JS(
(function () {
  var FOCUS_CLASS = 'reader-focus-block';
  var BLOCK_TAGS = ['P', 'LI', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'PRE', 'FIGURE', 'TD'];
  var CONTAINER_QUERY = 'p, li, blockquote, h1, h2, h3, h4, h5, h6, pre, figure, table, ul, ol, div, section';
  function isLeafBlock(el) {
    return !!el && el.nodeType === 1 && BLOCK_TAGS.indexOf(el.tagName) !== -1 && !el.querySelector(CONTAINER_QUERY);
  }
  function focused() { return document.querySelector('.' + FOCUS_CLASS); }
  function clearFocus() {
    var all = document.querySelectorAll('.' + FOCUS_CLASS);
    for (var i = 0; i < all.length; i++) all[i].classList.remove(FOCUS_CLASS);
  }
  function leafBlockAt(event) {
    var start = event.target;
    if (document.caretRangeFromPoint) {
      var range = document.caretRangeFromPoint(event.clientX, event.clientY);
      if (range && range.startContainer) {
        start = range.startContainer.nodeType === 3 ? range.startContainer.parentElement : range.startContainer;
      }
    }
    for (var el = start; el && el !== document.body && el !== document.documentElement; el = el.parentElement) {
      if (isLeafBlock(el)) return el;
    }
    return null;
  }
  function leafBlocks() {
    return Array.prototype.filter.call(document.querySelectorAll(CONTAINER_QUERY), isLeafBlock);
  }
  document.addEventListener('mousedown', function (event) {
    if (event.detail >= 2) event.preventDefault();
    var current = focused();
    if (current && !current.contains(event.target)) clearFocus();
  }, true);
  document.addEventListener('dblclick', function (event) {
    var selection = window.getSelection();
    if (selection) selection.removeAllRanges();
    var block = leafBlockAt(event);
    if (!block || block.getBoundingClientRect().height > 0.6 * window.innerHeight) { clearFocus(); return; }
    var was = block.classList.contains(FOCUS_CLASS);
    clearFocus();
    if (!was) block.classList.add(FOCUS_CLASS);
  });
  document.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') clearFocus();
  });
  window.__lsMoveFocus = function (direction) {
    var blocks = leafBlocks();
    if (blocks.length === 0) return false;
    var index = blocks.indexOf(focused());
    var target = direction > 0 ? Math.min(index + 1, blocks.length - 1) : Math.max(index - 1, 0);
    clearFocus();
    blocks[target].classList.add(FOCUS_CLASS);
    blocks[target].scrollIntoView({ behavior: 'smooth', block: 'center' });
    return true;
  };
  window.__lsFocusedBlockText = function () {
    var block = focused();
    return block ? (block.innerText || '') : '';
  };
})();
)JS";
  return script;
}

// Listens in the capture phase and stops the event, so a click on an image inside a link opens the
// overlay and not the link. The overlay is appended to the body, outside the rich-reader element;
// a click on the enlarged image is therefore ignored by this listener and reaches the overlay's
// own handler, which closes it. An open overlay is removed before a new one is added, and emoji
// images are left alone.
std::string_view imageLightboxScript() {
  static constexpr std::string_view script = R"JS(
(function () {
  var OVERLAY_ID = 'ls-lightbox-overlay';
  function closeOverlay() {
    var overlay = document.getElementById(OVERLAY_ID);
    if (overlay) overlay.remove();
  }
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!target || !target.closest) return;
    var img = target.closest('img');
    if (!img || !img.closest('.rich-reader')) return;
    if (img.classList.contains('we-emoji') || img.hasAttribute('data-ls-emoji')) return;
    event.preventDefault();
    event.stopPropagation();
    closeOverlay();
    var overlay = document.createElement('div');
    overlay.id = OVERLAY_ID;
    var big = document.createElement('img');
    big.src = img.currentSrc || img.src;
    if (img.alt) big.alt = img.alt;
    overlay.appendChild(big);
    overlay.addEventListener('click', function (e) { e.stopPropagation(); closeOverlay(); });
    document.body.appendChild(overlay);
  }, true);
  document.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') closeOverlay();
  });
})();
)JS";
  return script;
}

// A selection is posted 250 ms after the last mouse or key release, so a double-click or a run of
// Shift and arrow keys gives one message, while a collapsed selection is posted as empty at once.
// The rectangle's y has the scroll offset added and so counts from the top of the document.
// Posting to a channel that does not exist does nothing.
std::string_view selectionAndScrollScript() {
  // Scroll positions are reported at most once per 800 ms and only after user input, so restoring
  // a position does not report itself as reading. The fraction is scrollY over the scrollable
  // height: 500 in a page of 3000 with a view of 1000 gives 500 / 2000 = 0.25. Restoring applies
  // the fraction again whenever the page height changes, as when images arrive, and ends on user
  // input, after 1.5 s of steady height or after 10 s.
  static constexpr std::string_view script = R"JS(
(function () {
  if (window.__lsSelectionAndScrollInstalled) return;
  window.__lsSelectionAndScrollInstalled = true;
  function post(name, body) {
    try {
      var handlers = window.webkit && window.webkit.messageHandlers;
      if (handlers && handlers[name]) handlers[name].postMessage(body);
    } catch (e) {}
  }
  var pending = null;
  function postEmptySelection() { post('larkspanSelection', { text: '' }); }
  function emit() {
    if (pending) clearTimeout(pending);
    pending = setTimeout(function () {
      pending = null;
      var selection = window.getSelection();
      if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return;
      var text = String(selection.toString()).trim();
      if (!text) return;
      var rect = null;
      try {
        var r = selection.getRangeAt(0).getBoundingClientRect();
        rect = { x: r.left, y: r.top + (window.scrollY || 0), width: r.width, height: r.height };
      } catch (e) { rect = null; }
      post('larkspanSelection', { text: text, rect: rect });
    }, 250);
  }
  document.addEventListener('mouseup', emit);
  document.addEventListener('keyup', function (event) {
    if (event.shiftKey || event.key === 'Enter') emit();
  });
  document.addEventListener('selectionchange', function () {
    var selection = window.getSelection();
    if (!selection || selection.isCollapsed) postEmptySelection();
  });
  document.addEventListener('keydown', function (event) {
    if (event.key !== 'Escape') return;
    var selection = window.getSelection();
    if (selection) selection.removeAllRanges();
    postEmptySelection();
  });

  var userHasInteracted = false;
  ['wheel', 'keydown', 'mousedown', 'touchstart'].forEach(function (type) {
    window.addEventListener(type, function () { userHasInteracted = true; }, { capture: true, passive: true });
  });
  function maxScroll() {
    var body = document.body || {};
    var root = document.documentElement || {};
    var height = Math.max(body.scrollHeight || 0, root.scrollHeight || 0, body.offsetHeight || 0, root.offsetHeight || 0);
    var view = window.innerHeight || root.clientHeight || 0;
    return Math.max(1, height - view);
  }
  function reportScroll() {
    if (!userHasInteracted) return;
    var y = window.scrollY || 0;
    var pct = Math.min(1, Math.max(0, y / maxScroll()));
    post('larkspanScrollPosition', { pct: pct });
  }
  var scrollTimer = null;
  window.addEventListener('scroll', function () {
    if (scrollTimer) return;
    scrollTimer = setTimeout(function () { scrollTimer = null; reportScroll(); }, 800);
  }, { passive: true });
  window.addEventListener('pagehide', reportScroll);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') reportScroll();
  });

  window.larkspanNoteUserGesture = function () {
    userHasInteracted = true;
    if (typeof window.__lsRestoreCancel === 'function') window.__lsRestoreCancel();
  };
  window.larkspanRestoreScrollPct = function (pct) {
    if (!(pct > 0.01)) return;
    if (typeof window.__lsRestoreCancel === 'function') window.__lsRestoreCancel();
    var cancelled = false;
    var started = Date.now();
    var lastHeight = -1;
    var lastChange = started;
    var timer = null;
    var types = ['wheel', 'keydown', 'mousedown', 'touchstart'];
    function cancel() {
      if (cancelled) return;
      cancelled = true;
      if (timer) clearInterval(timer);
      types.forEach(function (type) { window.removeEventListener(type, cancel, true); });
    }
    function apply() { window.scrollTo({ top: pct * maxScroll(), left: 0, behavior: 'instant' }); }
    types.forEach(function (type) {
      window.addEventListener(type, cancel, { capture: true, passive: true, once: true });
    });
    window.__lsRestoreCancel = cancel;
    apply();
    timer = setInterval(function () {
      var now = Date.now();
      if (cancelled || now - started > 10000) { cancel(); return; }
      var body = document.body || {};
      var root = document.documentElement || {};
      var height = Math.max(body.scrollHeight || 0, root.scrollHeight || 0);
      if (height !== lastHeight) {
        lastHeight = height;
        lastChange = now;
        apply();
      } else if (now - lastChange > 1500) {
        cancel();
      }
    }, 250);
  };
})();
)JS";
  return script;
}

// An empty name gives the folder address with its closing slash, which the content policy uses to
// allow everything below it.
std::string headScriptAddress(std::string_view fileName) {
  return std::string(kReaderPageScheme) + "://" + kReaderPageHost + std::string(kHeadScriptFolder) +
         std::string(fileName);
}

std::optional<std::string_view> headScriptAt(std::string_view path) {
  for (const HeadScript& script : kHeadScripts) {
    // The length test makes the two others an exact match without building a string. For
    // focus-block.js the path must have 9 + 14 = 23 characters; without the test, a path with
    // another folder in between would pass too.
    if (path.size() == kHeadScriptFolder.size() + script.fileName.size() && path.starts_with(kHeadScriptFolder) &&
        path.ends_with(script.fileName)) {
      return script.source();
    }
  }
  return std::nullopt;
}

}  // namespace ls::ReaderPageScripts
