// The feed parser against libxml2's own SAX pass (empty callbacks) over the same feeds; the
// parser should cost at most 1.5 times the bare pass. The feeds are made here: an RSS 2.0 and
// an Atom feed of 200 entries each with HTML bodies, and the RSS feed again in GBK. Any
// feeds/*.xml in the corpus are added.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "bench/corpus.h"
#include "import/feeds/feed_parser.h"

namespace {

const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The number goes into the text, the link and the image address, so paragraphs differ. Mixing
// Chinese and Latin text gives both multi-byte and single-byte characters.
std::string paragraph(int i) {
  return "<p>第 " + std::to_string(i) +
         " 篇：The quick brown fox jumps over the lazy dog, 敏捷的棕色狐狸跳过了懒狗。 <a "
         "href=\"https://example.com/ref/" +
         std::to_string(i) + "\">参考链接</a> <img src=\"https://img.example.com/" + std::to_string(i) +
         ".jpg\" alt=\"图\"/></p>";
}

// Six paragraphs numbered from i * 10: body(2) holds 20 to 25 and body(3) starts at 30, so
// neighbouring bodies share none.
std::string body(int i) {
  std::string html;
  for (int p = 0; p < 6; ++p) html += paragraph(i * 10 + p);
  return html;
}

// The encoding is only written into the XML declaration. The bytes returned are UTF-8 whatever it
// says, so a caller naming another encoding must convert them.
std::string rssFeed(const char* encoding) {
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                    "\"?>\n<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                    "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n<channel>\n"
                    "<title>示例频道</title><link>https://example.com/</link><description>频道描述</description>\n";
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    // CDATA lets the bare & here, and the HTML tags further down, stand unescaped.
    xml += "<item>\n<title><![CDATA[第 " + n + " 篇文章：读书与写作 & notes]]></title>\n";
    xml += "<link>https://example.com/posts/" + n + "</link>\n";
    xml += "<guid isPermaLink=\"true\">https://example.com/posts/" + n + "</guid>\n";
    xml += "<dc:creator>作者</dc:creator><category>阅读</category>\n";
    // The remainders keep the weekday index within the table and the day between 1 and 28: i = 30
    // gives "Wed, 3 Mar 2024".
    xml += std::string("<pubDate>") + kWeekdays[i % 7] + ", " + std::to_string(1 + i % 28) +
           " Mar 2024 08:30:00 +0800</pubDate>\n";
    xml += "<description><![CDATA[" + body(i) + "]]></description>\n";
    // Two bodies in a row, twelve paragraphs, make the full content twice as long as the
    // description.
    xml += "<content:encoded><![CDATA[" + body(i) + body(i + 1) + "]]></content:encoded>\n</item>\n";
  }
  return xml + "</channel>\n</rss>\n";
}

// Going byte by byte suits UTF-8, since these four ASCII characters never occur inside a
// multi-byte sequence. A single pass also means the & of an added entity isn't escaped again.
std::string escaped(const std::string& html) {
  std::string out;
  for (char c : html) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Carries its HTML as escaped text where the RSS feed uses CDATA, so the parser has to decode
// entities throughout the bodies.
std::string atomFeed() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
      "<title>Example Feed</title><link href=\"https://example.org/\"/><updated>2024-03-05T08:30:00Z</updated>\n";
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    xml += "<entry>\n<title type=\"html\">Entry " + n + " &amp; more</title>\n";
    xml += "<link rel=\"alternate\" type=\"text/html\" href=\"https://example.org/entries/" + n + "\"/>\n";
    // Each entry has two links that differ in rel, the alternate one being the entry's own page.
    xml += "<link rel=\"replies\" href=\"https://example.org/entries/" + n + "#comments\"/>\n";
    xml += "<id>tag:example.org,2024:" + n + "</id>\n";
    // Pads the day to two digits: i = 8 gives "09" and i = 9 gives "10".
    xml += "<updated>2024-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) +
           "T08:30:00.000+08:00</updated><published>2024-03-01T00:00:00Z</published>\n";
    xml += "<author><name>Writer</name></author>\n";
    xml += "<summary type=\"html\">" + escaped(paragraph(i)) + "</summary>\n";
    xml += "<content type=\"html\">" + escaped(body(i)) + "</content>\n</entry>\n";
  }
  return xml + "</feed>\n";
}

std::string toGbk(const std::string& utf8) {
  iconv_t convert = iconv_open("GBK", "UTF-8");
  // Room enough for any input: a GBK character takes at most two bytes and a UTF-8 one at least
  // one, so the output can't exceed twice the input.
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  // Moves both pointers forward and lowers both counts, leaving in outLeft the part of the buffer
  // not used.
  iconv(convert, &in, &inLeft, &outAt, &outLeft);
  iconv_close(convert);
  // Cuts off that unused tail, so no zero bytes follow the closing tag.
  out.resize(out.size() - outLeft);
  return out;
}

const std::vector<std::string>& feeds() {
  static const std::vector<std::string> all = [] {
    // The third feed declares GBK while its bytes are still UTF-8; toGbk then brings the bytes
    // into line with the declaration.
    std::vector<std::string> documents{rssFeed("UTF-8"), atomFeed(), toGbk(rssFeed("GBK"))};
    // Corpus files change the total bytes and the item count, so results compare only between runs
    // with the same corpus.
    for (const auto& file : ls::bench::corpusFiles("feeds", ".xml")) documents.push_back(file.bytes);
    return documents;
  }();
  return all;
}

// The size of one pass over the feeds; the benchmarks multiply it by their iterations to get
// throughput.
std::int64_t totalBytes() {
  std::int64_t total = 0;
  for (const std::string& feed : feeds()) total += static_cast<std::int64_t>(feed.size());
  return total;
}

void BM_FeedParse(benchmark::State& state) {
  std::size_t items = 0;
  for (auto _ : state) {
    for (const std::string& feed : feeds()) {
      auto parsed = ls::FeedParser::parseBytes(feed);
      items += parsed.size();
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * totalBytes());
  // Items per pass, not the running total. The three feeds made here hold 200 entries each, so 600
  // when all are parsed and no corpus is present.
  state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FeedParse)->Unit(benchmark::kMicrosecond);

// Empty functions rather than null pointers, so libxml2 still makes each call and the bare pass
// includes that cost.
void ignoreStart(void*, const xmlChar*, const xmlChar**) {}
void ignoreEnd(void*, const xmlChar*) {}
void ignoreCharacters(void*, const xmlChar*, int) {}
void ignoreDiagnostic(void*, const char*, ...) {}

// The same kind of pass the parser makes (SAX1, no network, no 10 MB node limit), doing nothing
// with the events.
void BM_FeedSaxPassAlone(benchmark::State& state) {
  xmlInitParser();
  xmlSAXHandler handler;
  // Callbacks not set below stay null, and libxml2 skips those events.
  std::memset(&handler, 0, sizeof handler);
  handler.startElement = ignoreStart;
  handler.endElement = ignoreEnd;
  handler.characters = ignoreCharacters;
  handler.ignorableWhitespace = ignoreCharacters;
  handler.cdataBlock = ignoreCharacters;
  handler.warning = ignoreDiagnostic;
  handler.error = ignoreDiagnostic;
  handler.fatalError = ignoreDiagnostic;
  // Any value other than libxml2's SAX2 marker keeps it on the SAX1 callbacks, startElement and
  // endElement, set above.
  handler.initialized = 1;
  for (auto _ : state) {
    for (const std::string& feed : feeds()) {
      xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(feed.data(), static_cast<int>(feed.size()));
      // Copied into the struct the context already owns. Pointing context->sax at the local
      // handler would make xmlFreeParserCtxt free stack memory.
      std::memcpy(context->sax, &handler, sizeof handler);
      context->userData = nullptr;
      xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_HUGE);
      // With no tree-building callbacks, the feeds made here leave no document behind, so freeing
      // the context is all the cleanup needed.
      xmlParseDocument(context);
      benchmark::DoNotOptimize(context->wellFormed);
      xmlFreeParserCtxt(context);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * totalBytes());
}
BENCHMARK(BM_FeedSaxPassAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
