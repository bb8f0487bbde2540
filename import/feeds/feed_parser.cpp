#include "import/feeds/feed_parser.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "core/text/text.h"
#include "import/feeds/feed_date.h"

namespace ls {

namespace {

enum class Name { other, item, entry, title, link, pubdate, published, updated, rss, feed, rdf };

bool equalsLowerAscii(const char* name, std::size_t length, std::string_view lower) {
  if (length != lower.size()) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

Name classifyLower(const char* name, std::size_t length) {
  switch (length) {
    case 3:
      if (equalsLowerAscii(name, length, "rss")) return Name::rss;
      if (equalsLowerAscii(name, length, "rdf")) return Name::rdf;
      break;
    case 4:
      if (equalsLowerAscii(name, length, "item")) return Name::item;
      if (equalsLowerAscii(name, length, "link")) return Name::link;
      if (equalsLowerAscii(name, length, "feed")) return Name::feed;
      break;
    case 5:
      if (equalsLowerAscii(name, length, "entry")) return Name::entry;
      if (equalsLowerAscii(name, length, "title")) return Name::title;
      break;
    case 7:
      if (equalsLowerAscii(name, length, "pubdate")) return Name::pubdate;
      if (equalsLowerAscii(name, length, "updated")) return Name::updated;
      break;
    case 9:
      if (equalsLowerAscii(name, length, "published")) return Name::published;
      break;
    default:
      break;
  }
  return Name::other;
}

Name classify(const xmlChar* qualifiedName) {
  const char* name = reinterpret_cast<const char*>(qualifiedName);
  std::size_t length = std::strlen(name);
  // RSS 1.0's document element is written with a prefix ("rdf:RDF"); nothing else is looked at
  // past one.
  if (const char* colon = std::strchr(name, ':'); colon != nullptr && equalsLowerAscii(colon + 1, length - (colon + 1 - name), "rdf")) {
    return Name::rdf;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(name[i]) >= 0x80) {
      // Full Unicode lower-casing can turn a non-ASCII name into one of ours (KELVIN SIGN is "k").
      const std::string lowered = text::toLower(std::string_view(name, length));
      return classifyLower(lowered.data(), lowered.size());
    }
  }
  return classifyLower(name, length);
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

// Receives the parser's events for one pass.
class FeedParserHandler {
 public:
  std::vector<FeedItem> items;
  bool isFeed = false;
  std::string feedTitle;
  xmlParserCtxtPtr context = nullptr;

  void startElement(const xmlChar* qualifiedName, const xmlChar** attributes) {
    if (++depth > kMaxDepth) {
      if (context != nullptr) xmlStopParser(context);
      return;
    }
    currentText.clear();
    textOverflowed = false;
    const Name name = classify(qualifiedName);
    if (depth == 1) {
      isFeed = name == Name::rss || name == Name::feed || name == Name::rdf;
      isAtom = name == Name::feed;
    }
    // The feed's own title: Atom's feed > title, RSS's channel > title.
    readingFeedTitle = isFeed && !inItem && name == Name::title && !feedTitleRead && depth == (isAtom ? 2u : 3u);
    if (name == Name::item || name == Name::entry) {
      inItem = true;
      currentTitle.clear();
      currentUrl.clear();
      pendingLinkHref.clear();
      currentDate.reset();
    }
    if (inItem && name == Name::link && currentUrl.empty() && attributes != nullptr) {
      for (const xmlChar** pair = attributes; pair[0] != nullptr; pair += 2) {
        const char* key = reinterpret_cast<const char*>(pair[0]);
        const char* value = reinterpret_cast<const char*>(pair[1]);
        if (std::strcmp(key, "href") == 0 && value != nullptr && value[0] != '\0') {
          if (std::strlen(value) <= kMaxNodeText) pendingLinkHref = decodedAttribute(value);
          break;
        }
      }
    }
  }

  void characters(const xmlChar* data, int length) {
    // Text outside an entry is never read, but for the feed's title.
    if ((!inItem && !readingFeedTitle) || textOverflowed) return;
    const auto size = static_cast<std::size_t>(length);
    if (size > kMaxNodeText - currentText.size()) {
      textOverflowed = true;
      currentText.clear();
      return;
    }
    currentText.append(reinterpret_cast<const char*>(data), size);
  }

  void endElement(const xmlChar* qualifiedName) {
    if (depth > 0) --depth;
    if (readingFeedTitle) {
      feedTitle = text::trimWhitespace(currentText);
      feedTitleRead = true;
      readingFeedTitle = false;
    }
    if (!inItem) return;
    switch (classify(qualifiedName)) {
      case Name::title:
        if (currentTitle.empty()) currentTitle = text::trimWhitespace(currentText);
        break;
      case Name::link: {
        std::string text = text::trimWhitespace(currentText);
        if (!text.empty() && currentUrl.empty()) {
          currentUrl = std::move(text);
        } else if (!pendingLinkHref.empty() && currentUrl.empty()) {
          currentUrl = pendingLinkHref;
        }
        pendingLinkHref.clear();
        break;
      }
      case Name::pubdate:
      case Name::published:
      case Name::updated:
        if (!currentDate) currentDate = parseFeedDate(currentText);
        break;
      case Name::item:
      case Name::entry:
        if (!currentUrl.empty()) {
          items.push_back(FeedItem{currentTitle.empty() ? currentUrl : currentTitle, currentUrl, currentDate});
        }
        inItem = false;
        break;
      case Name::rss:
      case Name::feed:
      case Name::rdf:
      case Name::other:
        break;
    }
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
  bool inItem = false;
  bool isAtom = false;
  bool readingFeedTitle = false;
  bool feedTitleRead = false;
  std::size_t depth = 0;
  std::string currentTitle;
  std::string currentUrl;
  std::optional<Timestamp> currentDate;
  std::string currentText;
  // Set when the text since the last start tag passed kMaxNodeText; it then reads as empty.
  bool textOverflowed = false;
  std::string pendingLinkHref;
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

FeedDocument runPass(std::string_view document, bool ignoreDeclaredEncoding) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (document.empty()) return {};

  const int size = document.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(document.size());
  xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(document.data(), size);
  if (context == nullptr) return {};
  FeedParserHandler handler;
  handler.context = context;
  std::memcpy(context->sax, &feedSaxHandler(), sizeof(xmlSAXHandler));
  context->userData = &handler;
  // HUGE lifts libxml2's 10 MB limit on one text, CDATA section or attribute, which would end
  // the pass and drop every later entry. What is kept of a node stays capped by kMaxNodeText,
  // and since no entity is ever expanded, the amplification checks it also lifts guard nothing.
  int options = XML_PARSE_NONET | XML_PARSE_HUGE;
  if (ignoreDeclaredEncoding) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(context, options);
  xmlParseDocument(context);
  xmlFreeParserCtxt(context);
  return {handler.isFeed, std::move(handler.feedTitle), std::move(handler.items)};
}

}  // namespace

std::vector<FeedItem> FeedParser::parse(std::string_view text) { return read(text).items; }

std::vector<FeedItem> FeedParser::parseBytes(std::string_view bytes) { return runPass(bytes, false).items; }

FeedDocument FeedParser::read(std::string_view text) { return runPass(text, text::isValidUtf8(text)); }

}  // namespace ls
