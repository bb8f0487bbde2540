#include "import/feeds/feed_parser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/net/web_url.h"
#include "core/text/document_encoding.h"
#include "core/text/text.h"
#include "import/feeds/feed_date.h"
#include "import/feeds/feed_references.h"

namespace ls {

namespace {

enum class Name { other, item, entry, title, link, date, guid, id, rss, feed, rdf };

struct NamedElement {
  std::string_view name;
  Name kind;
};

// Lower-cased qualified names. The dates are RSS's, Atom's (0.3's issued, created and modified
// among them) and Dublin Core's, which RSS 1.0 and many RSS 2.0 feeds use instead of pubDate.
constexpr NamedElement kNamedElements[] = {
    {"item", Name::item},
    {"entry", Name::entry},
    {"title", Name::title},
    {"link", Name::link},
    {"pubdate", Name::date},
    {"published", Name::date},
    {"updated", Name::date},
    {"issued", Name::date},
    {"created", Name::date},
    {"modified", Name::date},
    {"dc:date", Name::date},
    {"dcterms:issued", Name::date},
    {"dcterms:created", Name::date},
    {"dcterms:modified", Name::date},
    {"guid", Name::guid},
    {"id", Name::id},
    {"rss", Name::rss},
    {"feed", Name::feed},
    {"rdf", Name::rdf},
};

// The longest name above; longer names are other elements without being lower-cased.
constexpr std::size_t kLongestName = 16;

Name classify(const xmlChar* qualifiedName) {
  const std::string_view name(reinterpret_cast<const char*>(qualifiedName));
  std::string lowered;
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    lowered = text::asciiLower(name);
  } else {
    // Full Unicode lower-casing can turn a non-ASCII name into one of ours (KELVIN SIGN is "k").
    lowered = text::toLower(name);
  }
  // RSS 1.0's document element is written with a prefix ("rdf:RDF").
  if (const std::size_t colon = lowered.find(':'); colon != std::string::npos && lowered.substr(colon + 1) == "rdf") {
    return Name::rdf;
  }
  if (lowered.size() > kLongestName) return Name::other;
  for (const NamedElement& element : kNamedElements) {
    if (element.name == lowered) return element.kind;
  }
  return Name::other;
}

// The most text one element or href may hold: far past any real title, link or date. Longer
// ones read as empty rather than cut off, and a huge description costs no more than this.
constexpr std::size_t kMaxNodeText = std::size_t{1} << 20;

// Deeper nesting ends the pass. libxml2 keeps tens of bytes per open element, so without a
// bound a few bytes of "<d>" would cost many times their size; 256 is its own default.
constexpr std::size_t kMaxDepth = 256;

// libxml2 hands attribute values over with every '&' they stand for written "&#38;" unless it
// substitutes entities itself, which it is never allowed to do here. No other '&' can be left in
// them, since no entity besides the predefined ones is ever known to the pass.
std::string decodedAttribute(std::string_view value) {
  constexpr std::string_view escapedAmpersand = "&#38;";
  std::string decoded;
  decoded.reserve(value.size());
  std::size_t from = 0;
  for (std::size_t at = value.find(escapedAmpersand); at != std::string_view::npos;
       at = value.find(escapedAmpersand, from)) {
    decoded.append(value.substr(from, at - from));
    decoded.push_back('&');
    from = at + escapedAmpersand.size();
  }
  decoded.append(value.substr(from));
  return decoded;
}

std::optional<std::string> attribute(const xmlChar** attributes, std::string_view wanted) {
  if (attributes == nullptr) return std::nullopt;
  for (const xmlChar** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (reinterpret_cast<const char*>(pair[0]) != wanted || pair[1] == nullptr) continue;
    const std::string_view value(reinterpret_cast<const char*>(pair[1]));
    if (value.size() > kMaxNodeText) return std::string();
    return decodedAttribute(value);
  }
  return std::nullopt;
}

bool hasScheme(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = reference[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

bool isWebAddress(std::string_view text) {
  const std::string lower = text::asciiLower(text.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// Atom's link relations name the alternate one plainly or as its IANA address; a missing rel
// means alternate.
bool isAlternate(const std::optional<std::string>& rel) {
  if (!rel) return true;
  const std::string lower = text::asciiLower(text::trimWhitespace(*rel));
  return lower.empty() || lower == "alternate" || lower == "http://www.iana.org/assignments/relation/alternate";
}

bool isHtmlType(const std::optional<std::string>& type) {
  if (!type) return true;
  const std::string lower = text::asciiLower(text::trimWhitespace(type->substr(0, type->find(';'))));
  return lower.empty() || lower == "text/html" || lower == "application/xhtml+xml" || lower == "html" ||
         lower == "xhtml";
}

// The text a reader sees of escaped HTML (an Atom title of type "html").
std::string htmlText(const std::string& markup) {
  if (markup.find_first_of("<&") == std::string::npos) return markup;
  const auto document = html::Document::parseBodyFragment(markup);
  if (!document || document->body() == nullptr) return markup;
  return text::collapsed(document->body()->text());
}

// What the text of an element being read goes to.
enum class Capture { none, feedTitle, title, link, date, permalink };

// Receives the parser's events for one pass.
class FeedParserHandler {
 public:
  explicit FeedParserHandler(std::string_view documentUrl) : documentUrl_(documentUrl) {}

  std::vector<FeedItem> items;
  bool isFeed = false;
  std::string feedTitle;
  xmlParserCtxtPtr context = nullptr;

  void startElement(const xmlChar* qualifiedName, const xmlChar** attributes) {
    if (++depth_ > kMaxDepth) {
      if (context != nullptr) xmlStopParser(context);
      return;
    }
    if (auto base = attribute(attributes, "xml:base")) bases_.push_back({depth_, resolved(*base)});
    // Markup inside a title or link is part of its text.
    if (capture_ != Capture::none) return;
    const Name name = classify(qualifiedName);
    if (depth_ == 1) {
      isFeed = name == Name::rss || name == Name::feed || name == Name::rdf;
      isAtom_ = name == Name::feed;
    }
    if (!inItem_) {
      // The feed's own title: Atom's feed > title, RSS's channel > title.
      if (isFeed && name == Name::title && !feedTitleRead_ && depth_ == (isAtom_ ? 2u : 3u)) {
        begin(Capture::feedTitle, isHtmlTitle(attributes));
      } else if (name == Name::item || name == Name::entry) {
        inItem_ = true;
        itemDepth_ = depth_;
        currentTitle_.clear();
        htmlAlternate_.clear();
        otherAlternate_.clear();
        permalink_.clear();
        currentDate_.reset();
      }
      return;
    }
    if (depth_ != itemDepth_ + 1) return;
    switch (name) {
      case Name::title:
        if (currentTitle_.empty()) begin(Capture::title, isHtmlTitle(attributes));
        break;
      case Name::link:
        begin(Capture::link, false);
        linkHref_ = attribute(attributes, "href").value_or(std::string());
        linkIsAlternate_ = isAlternate(attribute(attributes, "rel"));
        linkIsHtml_ = isHtmlType(attribute(attributes, "type"));
        break;
      case Name::date:
        if (!currentDate_) begin(Capture::date, false);
        break;
      case Name::guid:
        if (text::asciiLower(attribute(attributes, "isPermaLink").value_or("true")) != "false") {
          begin(Capture::permalink, false);
        }
        break;
      case Name::id:
        if (isAtom_) begin(Capture::permalink, false);
        break;
      default:
        break;
    }
  }

  void characters(const xmlChar* data, int length) {
    if (capture_ == Capture::none || textOverflowed_) return;
    const auto size = static_cast<std::size_t>(length);
    if (size > kMaxNodeText - text_.size()) {
      textOverflowed_ = true;
      text_.clear();
      return;
    }
    text_.append(reinterpret_cast<const char*>(data), size);
  }

  void endElement(const xmlChar* qualifiedName) {
    const std::size_t elementDepth = depth_;
    if (depth_ > 0) --depth_;
    if (capture_ != Capture::none && elementDepth == captureDepth_) finish();
    while (!bases_.empty() && bases_.back().depth >= elementDepth) bases_.pop_back();
    if (!inItem_ || elementDepth != itemDepth_) return;
    const Name name = classify(qualifiedName);
    if (name != Name::item && name != Name::entry) return;
    const std::string& url = !htmlAlternate_.empty()    ? htmlAlternate_
                             : !otherAlternate_.empty() ? otherAlternate_
                                                        : permalink_;
    if (!url.empty()) items.push_back(FeedItem{currentTitle_.empty() ? url : currentTitle_, url, currentDate_});
    inItem_ = false;
  }

  // A callback must never let an exception into libxml2's C frames: out of memory ends the pass
  // with what was completed.
  template <class Work>
  void guarded(Work&& work) {
    try {
      work();
    } catch (...) {
      if (context != nullptr) xmlStopParser(context);
    }
  }

 private:
  struct Base {
    std::size_t depth;
    std::string url;
  };

  static bool isHtmlTitle(const xmlChar** attributes) {
    return text::asciiLower(attribute(attributes, "type").value_or("")) == "html";
  }

  void begin(Capture capture, bool html) {
    capture_ = capture;
    captureDepth_ = depth_;
    captureIsHtml_ = html;
    text_.clear();
    textOverflowed_ = false;
  }

  void finish() {
    const Capture capture = capture_;
    capture_ = Capture::none;
    std::string text = textOverflowed_ ? std::string() : text::trimWhitespace(text_);
    text_.clear();
    if (captureIsHtml_) text = htmlText(text);
    switch (capture) {
      case Capture::feedTitle:
        feedTitle = std::move(text);
        feedTitleRead_ = true;
        break;
      case Capture::title:
        currentTitle_ = std::move(text);
        break;
      case Capture::link: {
        // A link's own text goes before its href.
        std::string url = text.empty() ? text::trimWhitespace(linkHref_) : std::move(text);
        if (url.empty() || !linkIsAlternate_) break;
        std::string& slot = linkIsHtml_ ? htmlAlternate_ : otherAlternate_;
        if (slot.empty()) slot = resolved(url);
        break;
      }
      case Capture::date:
        currentDate_ = parseFeedDate(text);
        break;
      case Capture::permalink:
        if (permalink_.empty() && isWebAddress(text)) permalink_ = std::move(text);
        break;
      case Capture::none:
        break;
    }
  }

  // A reference made absolute against the xml:base in effect, else the document's address.
  std::string resolved(const std::string& reference) const {
    if (hasScheme(reference)) return reference;
    const std::string& base = bases_.empty() ? documentUrl_ : bases_.back().url;
    if (base.empty()) return reference;
    if (const auto url = WebUrl::resolve(reference, base)) return url->href();
    return reference;
  }

  std::string documentUrl_;
  std::vector<Base> bases_;
  bool inItem_ = false;
  bool isAtom_ = false;
  bool feedTitleRead_ = false;
  std::size_t depth_ = 0;
  std::size_t itemDepth_ = 0;
  std::string currentTitle_;
  std::string htmlAlternate_;   // the first alternate link of an HTML type or none
  std::string otherAlternate_;  // the first alternate link of another type
  std::string permalink_;       // the first guid or id that is a web address
  std::optional<Timestamp> currentDate_;

  Capture capture_ = Capture::none;
  std::size_t captureDepth_ = 0;
  bool captureIsHtml_ = false;
  // All character data since the captured element started, its children's included.
  std::string text_;
  // Set when that text passed kMaxNodeText; it then reads as empty.
  bool textOverflowed_ = false;
  std::string linkHref_;
  bool linkIsAlternate_ = false;
  bool linkIsHtml_ = false;
};

FeedParserHandler& handlerOf(void* context) { return *static_cast<FeedParserHandler*>(context); }

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  auto& handler = handlerOf(context);
  handler.guarded([&] { handler.startElement(name, attributes); });
}

void onEndElement(void* context, const xmlChar* name) {
  auto& handler = handlerOf(context);
  handler.guarded([&] { handler.endElement(name); });
}

void onCharacters(void* context, const xmlChar* data, int length) {
  auto& handler = handlerOf(context);
  handler.guarded([&] { handler.characters(data, length); });
}

void onDiagnostic(void*, const char*, ...) {}

// SAX1: no namespace processing, so names arrive as written, prefix included. No entity
// declarations are recorded and nothing is resolved, so only the predefined entities and
// character references ever produce text.
const xmlSAXHandler& feedSaxHandler() {
  static const xmlSAXHandler handler = [] {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.startElement = onStartElement;
    h.endElement = onEndElement;
    h.characters = onCharacters;
    h.ignorableWhitespace = onCharacters;
    // Feeds wrap titles, links and whole descriptions in CDATA: it is text like any other.
    h.cdataBlock = onCharacters;
    h.warning = onDiagnostic;
    h.error = onDiagnostic;
    h.fatalError = onDiagnostic;
    h.initialized = 1;
    return h;
  }();
  return handler;
}

// One pass over UTF-8 text whose references XML reads as they are meant.
FeedDocument runPass(std::string_view document, std::string_view documentUrl) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (document.empty()) return {};

  const int size = document.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(document.size());
  xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(document.data(), size);
  if (context == nullptr) return {};
  FeedParserHandler handler(documentUrl);
  handler.context = context;
  std::memcpy(context->sax, &feedSaxHandler(), sizeof(xmlSAXHandler));
  context->userData = &handler;
  // HUGE lifts libxml2's 10 MB limit on one text, CDATA section or attribute, which would end
  // the pass and drop every later entry. What is kept of a node stays capped by kMaxNodeText,
  // and since no entity is ever expanded, the amplification checks it also lifts guard nothing.
  // The text is UTF-8 by now, whatever the declaration says.
  xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC);
  xmlParseDocument(context);
  xmlFreeParserCtxt(context);
  return {handler.isFeed, std::move(handler.feedTitle), std::move(handler.items)};
}

}  // namespace

std::vector<FeedItem> FeedParser::parse(std::string_view text) { return read(text).items; }

std::vector<FeedItem> FeedParser::parseBytes(std::string_view bytes) { return read(bytes).items; }

FeedDocument FeedParser::read(std::string_view text, std::string_view documentUrl) {
  std::optional<std::string> decoded;
  // UTF-16 markup reads as valid UTF-8 with a NUL beside every ASCII character.
  if (!text::isValidUtf8(text) || text.find('\0') != std::string_view::npos) {
    decoded = text::decodeDocumentText(text, "application/xml");
    if (!decoded) return {};
    text = *decoded;
  }
  const std::optional<std::string> rewritten = withXmlReadyReferences(text);
  return runPass(rewritten ? std::string_view(*rewritten) : text, documentUrl);
}

}  // namespace ls
