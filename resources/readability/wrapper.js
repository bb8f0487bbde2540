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

// A form's controls and a document's images, forms, frames and objects are reachable as properties
// of the form or the document by their name or id, and those shadow the built-in ones: a page with
// <input name=parentNode> in a form sent Readability round that form for ever, and one with
// <input name=removeChild> made it throw. Such names are taken off before anything reads the page;
// names that shadow nothing stay, as Readability weighs some of them.
var FORM_NAMED = { button: 1, fieldset: 1, input: 1, object: 1, output: 1, select: 1, textarea: 1, img: 1 };
var DOCUMENT_NAMED = { embed: 1, form: 1, iframe: 1, img: 1, object: 1 };

function removeShadowingNames(doc) {
  // Called through the prototypes, since the elements' own properties may be the shadowed ones.
  var localName = Object.getOwnPropertyDescriptor(Element.prototype, "localName").get;
  var getAttribute = Element.prototype.getAttribute;
  var removeAttribute = Element.prototype.removeAttribute;
  var named = Document.prototype.querySelectorAll.call(doc, "[name], [id]");
  for (var i = 0; i < named.length; i++) {
    var element = named[i];
    var tag = localName.call(element);
    var shadowed = [];
    if (FORM_NAMED[tag] === 1) shadowed.push(HTMLFormElement.prototype);
    if (DOCUMENT_NAMED[tag] === 1) shadowed.push(Document.prototype);
    for (var a = 0; a < 2 && shadowed.length > 0; a++) {
      var attribute = a === 0 ? "name" : "id";
      var value = getAttribute.call(element, attribute);
      if (value === null) continue;
      for (var s = 0; s < shadowed.length; s++) {
        if (value in shadowed[s]) {
          removeAttribute.call(element, attribute);
          break;
        }
      }
    }
  }
}


function parse(html, url) {
  "use strict";
  var doc = new DOMParser().parseFromString(String(html), "text/html");
  removeShadowingNames(doc);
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
