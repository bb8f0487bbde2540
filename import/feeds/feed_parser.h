#pragma once

// Reads the entries of an RSS (0.9x, 1.0, 2.0) or Atom feed: title, link and publication time, in
// document order. One streaming pass, no fetching, no state kept between calls.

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
  // already decoded. Text that is not valid UTF-8 is taken for the undecoded bytes and read as
  // text::decodeDocumentText reads them (a byte order mark, the XML declaration, GB18030 and
  // the other guesses).
  static std::vector<FeedItem> parse(std::string_view text);
  // The feed as fetched bytes, in whatever encoding they are.
  static std::vector<FeedItem> parseBytes(std::string_view bytes);
  // As parse(), with what the document says of itself. Relative links are resolved against
  // their xml:base, then against `documentUrl` (the address the feed was fetched from); without
  // one, a link that stays relative is given as written.
  static FeedDocument read(std::string_view text, std::string_view documentUrl = {});
};

// What is read of an entry, as feeds are written:
// - the title: the whole text of its title element, markup inside it (Atom's xhtml) left out;
//   an Atom title of type "html" is read as HTML, so "Why &lt;em&gt;Rust&lt;/em&gt;" is "Why
//   Rust". Other titles keep escaped markup as literal text;
// - the link: of the entry's own link elements, the first alternate one (a link's text, or an
//   href whose rel is "alternate" or absent) of an HTML type or none, else the first alternate
//   of another type; failing those, a guid that is a permalink (not isPermaLink="false") or an
//   Atom id, when it is an http or https address. An entry with none of them is dropped;
// - the time: the first of pubDate, published, updated, dc:date, dcterms:issued, created or
//   modified (and Atom 0.3's issued, created and modified) that parseFeedDate reads.
// Only an entry's own children count: the title and links of an Atom entry's source element are
// the source feed's.
//
// Neither call fails: malformed XML ends the pass at the first fatal error and yields the entries
// completed before it. HTML's named references ("&nbsp;", "&mdash;"), numeric references to C1
// controls, and a bare "&" are read as a browser reads them (withXmlReadyReferences); a name the
// document declares in its DTD is text as written, so entities are never expanded, nothing is
// loaded (no DTD, no network), and a document past 2 GiB is read as if it ended there. Elements
// are matched by their qualified name as written, lower-cased ("atom:link" is not "link").
// Character data and CDATA sections both count as text. A text or node of any size is read
// through, but a title, link, date or href past 1 MiB reads as empty; nesting past 256 elements
// is an error. Thread-safe.

}  // namespace ls
