#pragma once

// Reads the entries of an RSS 2.0 or Atom feed: title, link and publication time, in document
// order. One streaming pass, no fetching, no state kept between calls.

#include <string>
#include <string_view>
#include <vector>

#include "import/feeds/feed_item.h"

namespace ls {

// A whole feed document: whether it is a feed at all, its own title, and its entries.
struct FeedDocument {
  // The document element is RSS ("rss"), Atom ("feed") or RSS 1.0 ("rdf:RDF", any prefix).
  bool isFeed = false;
  // The channel's (RSS) or the feed's (Atom) own title, trimmed; empty when it has none.
  std::string title;
  std::vector<FeedItem> items;
};

struct FeedParser {
  // The feed as decoded text (UTF-8): a declared encoding is ignored, because the text was
  // already decoded. Text that is not valid UTF-8 is taken for the undecoded bytes and parsed
  // as parseBytes() does.
  static std::vector<FeedItem> parse(std::string_view text);
  // The feed as fetched bytes, in the encoding the document declares (GBK, Big5 and the other
  // encodings iconv knows) or detects from its byte order mark.
  static std::vector<FeedItem> parseBytes(std::string_view bytes);
  // As parse(), with what the document says of itself.
  static FeedDocument read(std::string_view text);
};

// Neither fails: malformed XML ends the pass at the first fatal error and yields the entries
// completed before it. Elements are matched by their qualified name as written, lower-cased
// ("atom:link" is not "link"). Character data and CDATA sections both count as text, and
// references decode alike in text and in href. Entities are never expanded beyond the
// predefined ones and character references, nothing is loaded (no DTD, no network), and a
// document past 2 GiB is read as if it ended there. A text or node of any size is read through,
// but a title, link, date or href past 1 MiB reads as empty; nesting past 256 elements is an
// error. Thread-safe.

}  // namespace ls
