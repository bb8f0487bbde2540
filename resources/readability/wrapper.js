// parse(html, url): the readable article of a page, for the app's off-screen extractor.
//
// The page's HTML is untrusted. It is parsed into a document that has no browsing context
// (DOMParser), so none of its scripts run and none of its resources load; it is never written into
// this page. The answer is { readable, probablyReaderable, result }, where `result` carries the
// article Readability found. `readable` says whether that article stands for the page: when the
// page looks readerable to Readability's own check, or when the article holds at least one
// substantial paragraph's worth of text. The second test keeps pages written in short paragraphs
// readable (the readerable check only scores paragraphs of 140 characters or more, which Chinese
// prose rarely writes); a login form or a link list stays unreadable.
var MIN_ARTICLE_CHARACTERS = 140;


function parse(html, url) {
  "use strict";
  var doc = new DOMParser().parseFromString(String(html), "text/html");
  var base = typeof url === "string" ? url : "";
  // Relative links and image sources resolve against the page's own address, as in the page.
  if (base && doc.head && !doc.querySelector("base[href]")) {
    try {
      var resolved = new URL(base).href;
      var element = doc.createElement("base");
      element.setAttribute("href", resolved);
      doc.head.insertBefore(element, doc.head.firstChild);
    } catch (e) {
      // Not an absolute address: links stay as the page wrote them.
    }
  }
  // Measured before Readability, which rewrites the document it is given.
  var probablyReaderable = false;
  try {
    probablyReaderable = isProbablyReaderable(doc);
  } catch (e) {
    probablyReaderable = false;
  }
  var article = new Readability(doc).parse();
  var text = article && typeof article.textContent === "string" ? article.textContent : "";
  var visibleLength = text.replace(/\s+/g, " ").trim().length;
  if (!article || visibleLength === 0 || (!probablyReaderable && visibleLength < MIN_ARTICLE_CHARACTERS)) {
    return { readable: false, probablyReaderable: probablyReaderable };
  }
  var textOrNull = function (value) {
    return typeof value === "string" ? value : null;
  };
  return {
    readable: true,
    probablyReaderable: probablyReaderable,
    result: {
      title: textOrNull(article.title) || "",
      content: textOrNull(article.content) || "",
      textContent: text,
      length: typeof article.length === "number" ? article.length : text.length,
      excerpt: textOrNull(article.excerpt) || "",
      byline: textOrNull(article.byline),
      siteName: textOrNull(article.siteName),
      publishedTime: textOrNull(article.publishedTime),
    },
  };
}
