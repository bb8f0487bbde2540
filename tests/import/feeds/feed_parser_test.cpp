/*
 * Checks how feed documents become lists of title, link and date, and how a document is recognised
 * as a feed. Small RSS and Atom documents are built around entry snippets and run through both the
 * text and the byte entry points of FeedParser, while files in several encodings are read as bytes
 * and again after decoding. Further tests cover entity declarations, oversized nodes, deep nesting
 * and parsing on several threads at once. Results are compared as whole FeedItem values, so the
 * order of entries counts as much as their content.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/document_encoding.h"
#include "core/time/timestamp.h"
#include "import/feeds/feed_date.h"
#include "import/feeds/feed_parser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {

// Failures name the items, without printing a text of many megabytes whole.
void PrintTo(const FeedItem& found, std::ostream* out) {
  // The limit counts bytes, not characters: a text of 120 bytes is printed whole, one of 130 bytes
  // as its first 120 followed by "...(130 bytes)".
  const auto shown = [](const std::string& text) {
    return text.size() <= 120 ? text : text.substr(0, 120) + "...(" + std::to_string(text.size()) + " bytes)";
  };
  *out << "{" << shown(found.title) << " | " << shown(found.url) << " | "
       << (found.publishedAt ? lsIso(*found.publishedAt) : "no date") << "}";
}

namespace {

// The optional is passed on as it is, because that is what a FeedItem holds. The literal must be
// readable: an empty result here would mean that the entry is expected to have no date.
std::optional<Timestamp> storedAt(const char* stored) { return parseTimestamp(stored); }

// Leaving out the time expects an entry without a date, which also fails a case where the parser
// reports a date that nobody wrote.
FeedItem item(std::string title, std::string url, std::optional<Timestamp> time = std::nullopt) {
  return FeedItem{std::move(title), std::move(url), time};
}

// The channel has a title and a link of its own, so every case built with this wrapper also shows
// that those two do not turn into an entry. The items are inserted as raw markup, so a caller
// escapes what must be escaped.
std::string rss(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
         "<title>Channel</title><link>https://example.com/</link>" +
         items + "</channel></rss>";
}

// The declaration names no encoding, which in XML without a byte order mark means UTF-8. As in the
// RSS wrapper, the feed's own title and link stand before the entries and must not appear among
// the results.
std::string atom(const std::string& entries) {
  return "<?xml version=\"1.0\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Feed</title>"
         "<link href=\"https://example.com/\"/>" +
         entries + "</feed>";
}

// One document and the entries it must give. The same document is used for two calls, so it has to
// mean the same thing to both entry points.
struct ParseCase {
  // Also becomes part of the test's name, so it may hold only letters, digits and underscores and
  // must be unique within the suite.
  const char* name;
  std::string document;
  // In document order, without the entries that have no usable link. An empty list therefore
  // covers a feed with nothing to report as well as input that is no feed.
  std::vector<FeedItem> expected;
};

// Stands in the same namespace as ParseCase so that GoogleTest finds it by argument-dependent
// lookup. A failure then prints the case's name; the document itself stays out of the output.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class FeedParserCases : public ::testing::TestWithParam<ParseCase> {};

// The date comes from the first date element, in document order, that can be read. With updated
// before published, updated wins; when updated holds "03/02/2024", which parseFeedDate refuses,
// published is used. When none can be read, the entry stays and has no date.
TEST_P(FeedParserCases, ReadsTheEntries) {
  // Both calls get identical bytes. For most rows these are UTF-8 and the two must agree; in the
  // GBK and Latin-1 rows even the call that takes text receives undecoded bytes and has to follow
  // the declared encoding.
  EXPECT_EQ(FeedParser::parse(GetParam().document), GetParam().expected);
  EXPECT_EQ(FeedParser::parseBytes(GetParam().document), GetParam().expected);
}

// The link is chosen by rank, not by position. A link without rel counts as alternate, so "a.html"
// beats an earlier alternate typed as PDF, yet that PDF beats a related link. Link text goes
// before href, and an empty href is skipped. A guid or id stands in only when no link was found,
// it looks like an address, and isPermaLink is not "false". Bases nest: "blog/" with "2024/" and
// "post.html" gives "blog/2024/post.html". References decode once, so "&amp;amp;" becomes "&amp;".
INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedParserCases,
    ::testing::Values(
        ParseCase{"rss_item_with_title_link_and_date",
                  rss("<item><title> First </title><link>\n https://example.com/1 \n</link>"
                      "<pubDate>Tue, 05 Mar 2024 08:30:00 GMT</pubDate><guid>x</guid></item>"),
                  {item("First", "https://example.com/1", storedAt("2024-03-05T08:30:00Z"))}},
        ParseCase{"atom_alternate_link_wins_over_the_others",
                  atom("<entry><title>A</title><link rel=\"enclosure\" href=\"https://example.com/a.mp3\"/>"
                       "<link rel=\"alternate\" href=\"https://example.com/a\"/></entry>"),
                  {item("A", "https://example.com/a")}},
        ParseCase{"blogger_entry_replies_first_alternate_last",
                  atom("<entry><title type='text'>Post</title>"
                       "<link rel='replies' type='application/atom+xml' href='https://b.example/feeds/1/comments/default'/>"
                       "<link rel='replies' type='text/html' href='https://b.example/comment.g?postID=1'/>"
                       "<link rel='edit' type='application/atom+xml' href='https://b.example/feeds/posts/default/1'/>"
                       "<link rel='self' type='application/atom+xml' href='https://b.example/feeds/posts/default/1'/>"
                       "<link rel='alternate' type='text/html' href='https://b.example/2024/03/post.html'/></entry>"),
                  {item("Post", "https://b.example/2024/03/post.html")}},
        ParseCase{"alternate_without_rel_and_html_type_first",
                  atom("<entry><link rel=\"alternate\" type=\"application/pdf\" href=\"https://e/a.pdf\"/>"
                       "<link href=\"https://e/a.html\"/></entry>"
                       "<entry><link rel=\"alternate\" type=\"application/pdf\" href=\"https://e/b.pdf\"/>"
                       "<link rel=\"related\" href=\"https://e/other\"/></entry>"
                       "<entry><link rel=\"http://www.iana.org/assignments/relation/alternate\" href=\"https://e/c\"/></entry>"),
                  {item("https://e/a.html", "https://e/a.html"), item("https://e/b.pdf", "https://e/b.pdf"),
                   item("https://e/c", "https://e/c")}},
        ParseCase{"only_the_entrys_own_children_count",
                  atom("<entry><source><title>Elsewhere</title><link href=\"https://other.example/\"/>"
                       "<updated>2020-01-01T00:00:00Z</updated></source><title>Mine</title>"
                       "<link href=\"https://e/mine\"/><updated>2024-03-01T00:00:00Z</updated></entry>"),
                  {item("Mine", "https://e/mine", storedAt("2024-03-01T00:00:00Z"))}},
        ParseCase{"link_text_goes_before_its_href",
                  atom("<entry><title>A</title><link href=\"https://example.com/href\">https://example.com/text</link>"
                       "</entry>"),
                  {item("A", "https://example.com/text")}},
        ParseCase{"empty_link_then_href_link",
                  atom("<entry><link href=\"\"/><LINK href=\"https://example.com/b\"/><link>https://x/</link></entry>"),
                  {item("https://example.com/b", "https://example.com/b")}},
        ParseCase{"href_is_case_sensitive", atom("<entry><title>A</title><link HREF=\"https://example.com/a\"/></entry>"),
                  {}},
        ParseCase{"missing_or_empty_title_becomes_the_link",
                  rss("<item><link>https://example.com/1</link></item>"
                      "<item><title>  </title><link>https://example.com/2</link></item>"),
                  {item("https://example.com/1", "https://example.com/1"),
                   item("https://example.com/2", "https://example.com/2")}},
        ParseCase{"first_non_empty_title_wins",
                  rss("<item><title></title><title>Second</title><title>Third</title>"
                      "<link>https://example.com/1</link></item>"),
                  {item("Second", "https://example.com/1")}},
        ParseCase{"entries_without_link_are_dropped",
                  rss("<item><title>A</title><link>https://example.com/a</link></item>"
                      "<item><title>Nothing</title><description>no address</description></item>"
                      "<item><title>Not a permalink</title><guid isPermaLink=\"false\">https://example.com/n</guid></item>"
                      "<item><title>Not an address</title><guid>urn:uuid:1225c695</guid></item>"
                      "<item><title>C</title><link>https://example.com/c</link></item>"),
                  {item("A", "https://example.com/a"), item("C", "https://example.com/c")}},
        ParseCase{"a_guid_that_is_a_link_stands_in_for_one",
                  rss("<item><title>Only a guid</title><guid isPermaLink=\"true\">https://example.com/g</guid></item>"
                      "<item><title>Default permalink</title><guid> https://example.com/d </guid></item>"
                      "<item><title>Link first</title><guid>https://example.com/guid</guid><link>https://example.com/l</link></item>"),
                  {item("Only a guid", "https://example.com/g"), item("Default permalink", "https://example.com/d"),
                   item("Link first", "https://example.com/l")}},
        ParseCase{"an_atom_id_that_is_a_link_stands_in_for_one",
                  atom("<entry><id>https://wp.example/?p=12</id><title>P</title></entry>"
                       "<entry><id>tag:blogger.com,1999:blog-1.post-2</id><title>Q</title></entry>"),
                  {item("P", "https://wp.example/?p=12")}},
        ParseCase{"escaped_markup_in_a_title_stays_literal",
                  rss("<item><title>&lt;b&gt;Bold&lt;/b&gt; &amp; more &#x4E2D;&#25991;</title>"
                      "<link>https://example.com/?a=1&amp;b=2</link></item>"),
                  {item("<b>Bold</b> & more 中文", "https://example.com/?a=1&b=2")}},
        ParseCase{"first_date_element_in_order_wins",
                  atom("<entry><link href=\"https://example.com/a\"/><updated>2024-03-02T00:00:00Z</updated>"
                       "<published>2024-03-01T00:00:00Z</published></entry>"),
                  {item("https://example.com/a", "https://example.com/a", storedAt("2024-03-02T00:00:00Z"))}},
        ParseCase{"an_unreadable_date_gives_way_to_the_next",
                  atom("<entry><link href=\"https://example.com/a\"/><updated>03/02/2024</updated>"
                       "<published>2024-03-01T00:00:00Z</published></entry>"
                       "<entry><link href=\"https://example.com/b\"/><published>soon</published></entry>"),
                  {item("https://example.com/a", "https://example.com/a", storedAt("2024-03-01T00:00:00Z")),
                   item("https://example.com/b", "https://example.com/b")}},
        ParseCase{"an_href_query_keeps_its_ampersands",
                  atom("<entry><title>Q</title><link rel=\"alternate\" type=\"text/html\" "
                       "href=\"https://q.example.com/read?id=7&amp;lang=zh&#38;page=2&#x26;x=1\"/></entry>"),
                  {item("Q", "https://q.example.com/read?id=7&lang=zh&page=2&x=1")}},
        ParseCase{"href_references_decode_once",
                  atom("<entry><link href=\"https://e/?q=&lt;&#x4E2D;&#25991;&gt;&quot;&apos;&amp;amp;&amp;#38;\"/>"
                       "</entry>"),
                  {item("https://e/?q=<中文>\"'&amp;&#38;", "https://e/?q=<中文>\"'&amp;&#38;")}},
        ParseCase{"a_relative_href_resolves_against_its_xml_base",
                  atom("<entry xml:base=\"https://q.example.com/a/?x=1&amp;y=2\"><title>R</title>"
                       "<link href=\"read?id=7&amp;lang=zh\"/></entry>"),
                  {item("R", "https://q.example.com/a/read?id=7&lang=zh")}},
        ParseCase{"xml_bases_nest",
                  "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"https://b.example/blog/\">"
                  "<entry xml:base=\"2024/\"><link href=\"post.html\"/></entry>"
                  "<entry><link xml:base=\"/other/\" href=\"x.html\"/></entry>"
                  "<entry><link href=\"//cdn.example/y\"/></entry>"
                  "<entry><link href=\"mailto:a@b.example\"/></entry></feed>",
                  {item("https://b.example/blog/2024/post.html", "https://b.example/blog/2024/post.html"),
                   item("https://b.example/other/x.html", "https://b.example/other/x.html"),
                   item("https://cdn.example/y", "https://cdn.example/y"), item("mailto:a@b.example", "mailto:a@b.example")}},
        ParseCase{"a_relative_link_without_any_base_stays_as_written",
                  rss("<item><title>R</title><link>/posts/1</link></item>"), {item("R", "/posts/1")}},
        ParseCase{"href_references_decode_in_a_declared_gbk_feed",
                  "<?xml version=\"1.0\" encoding=\"GBK\"?><feed><entry><title>\xD6\xD0\xCE\xC4&amp;</title>"
                  "<link href=\"https://q.example.com/read?id=7&amp;lang=zh&#38;t=&#x4E2D;\"/></entry></feed>",
                  {item("中文&", "https://q.example.com/read?id=7&lang=zh&t=中")}},
        ParseCase{"href_references_decode_in_a_declared_latin1_feed",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><feed><entry><title>caf\xE9</title>"
                  "<link href=\"https://e/caf\xE9?a=1&amp;b=&#233;\"/></entry></feed>",
                  {item("café", "https://e/café?a=1&b=é")}},
        ParseCase{"cdata_is_text",
                  rss("<item><title><![CDATA[Tom & Jerry <3]]></title>"
                      "<link><![CDATA[https://example.com/cdata]]></link>"
                      "<pubDate><![CDATA[Tue, 05 Mar 2024 08:30:00 GMT]]></pubDate>"
                      "<description><![CDATA[<p>long <b>html</b></p>]]></description></item>"),
                  {item("Tom & Jerry <3", "https://example.com/cdata", storedAt("2024-03-05T08:30:00Z"))}},
        ParseCase{"cdata_mixed_with_text", rss("<item><title>A <![CDATA[&]]> B</title><link>https://e/1</link></item>"),
                  {item("A & B", "https://e/1")}},
        ParseCase{"channel_title_and_link_are_not_entries", rss(""), {}},
        ParseCase{"names_match_in_any_case",
                  "<RSS><CHANNEL><Item><TITLE>T</TITLE><Link>https://e/1</Link>"
                  "<PubDate>Tue, 05 Mar 2024 08:30:00 GMT</PubDate></Item></CHANNEL></RSS>",
                  {item("T", "https://e/1", storedAt("2024-03-05T08:30:00Z"))}},
        ParseCase{"prefixed_elements_are_other_elements_but_dublin_core_dates",
                  rss("<item xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                      "<atom:link href=\"https://example.com/self\"/><link>https://example.com/1</link>"
                      "<dc:date>2024-03-05T08:30:00Z</dc:date></item>"
                      "<item><atom:link href=\"https://example.com/only-atom\"/></item>"
                      "<item><link>https://example.com/2</link><dcterms:modified>2024-03-06T08:30:00Z</dcterms:modified>"
                      "</item>"),
                  {item("https://example.com/1", "https://example.com/1", storedAt("2024-03-05T08:30:00Z")),
                   item("https://example.com/2", "https://example.com/2", storedAt("2024-03-06T08:30:00Z"))}},
        ParseCase{"atom_0_3_dates",
                  atom("<entry><link href=\"https://e/a\"/><issued>2004-01-02T03:04:05Z</issued></entry>"
                       "<entry><link href=\"https://e/b\"/><modified>2004-01-03T03:04:05Z</modified></entry>"),
                  {item("https://e/a", "https://e/a", storedAt("2004-01-02T03:04:05Z")),
                   item("https://e/b", "https://e/b", storedAt("2004-01-03T03:04:05Z"))}},
        ParseCase{"a_title_is_its_whole_text",
                  rss("<item><title>nothing <b>is</b> lost</title><link>https://e/1</link></item>"),
                  {item("nothing is lost", "https://e/1")}},
        ParseCase{"atom_xhtml_title",
                  atom("<entry><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">Why <em>Rust</em> "
                       "matters</div></title><link href=\"https://e/rust\"/></entry>"),
                  {item("Why Rust matters", "https://e/rust")}},
        ParseCase{"atom_html_title",
                  atom("<entry><title type=\"html\">Why &lt;em&gt;Rust&lt;/em&gt; matters &amp;amp; more</title>"
                       "<link href=\"https://e/rust\"/></entry>"
                       "<entry><title type=\"html\"><![CDATA[<b>粗体</b>标题]]></title><link href=\"https://e/zh\"/></entry>"),
                  {item("Why Rust matters & more", "https://e/rust"), item("粗体标题", "https://e/zh")}},
        ParseCase{"a_break_keeps_the_entries_before_it",
                  rss("<item><title>A</title><link>https://e/a</link></item>"
                      "<item><title>B</title><link>https://e/b</link></item><item><title>C</titl"),
                  {item("A", "https://e/a"), item("B", "https://e/b")}},
        ParseCase{"html_entities_are_read",
                  rss("<item><title>A&nbsp;B</title><link>https://e/a</link></item>"
                      "<item><title>Caf&eacute; &mdash; menu</title><link>https://e/b</link></item>"
                      "<item><title>&ldquo;Quoted&rdquo;&hellip;</title><link>https://e/c?x=1&amp;y=&copy;</link></item>"),
                  {item("A\u00A0B", "https://e/a"), item("Café — menu", "https://e/b"),
                   item("“Quoted”…", "https://e/c?x=1&y=©")}},
        ParseCase{"bare_ampersands_and_unknown_names_are_text",
                  rss("<item><title>AT&T & friends &foo; &amp</title><link>https://e/?a=1&b=2&copy=3</link></item>"
                      "<item><title>After</title><link>https://e/after</link></item>"),
                  {item("AT&T & friends &foo; &amp", "https://e/?a=1&b=2&copy=3"), item("After", "https://e/after")}},
        ParseCase{"numeric_references_as_browsers_read_them",
                  rss("<item><title>It&#146;s &#150; &#x93;ok&#x94; &#0; &#xD800; &#1114112; &#8212</title>"
                      "<link>https://e/1</link></item>"),
                  {item("It’s – “ok” \uFFFD \uFFFD \uFFFD —", "https://e/1")}},
        ParseCase{"references_in_comments_and_cdata_stay_as_written",
                  rss("<!-- &nbsp; & --><item><title><![CDATA[&nbsp; & more]]></title><link>https://e/1</link></item>"),
                  {item("&nbsp; & more", "https://e/1")}},
        ParseCase{"an_undeclared_element_structure_error_still_ends_the_pass",
                  rss("<item><title>A</title><link>https://e/a</link></item><item><title>B</b></title>"
                      "<link>https://e/b</link></item>"),
                  {item("A", "https://e/a")}},
        ParseCase{"empty_text", "", {}},
        ParseCase{"not_xml", "<!doctype html><html><body><p>Not a feed", {}},
        ParseCase{"plain_words", "just some words", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Returns the file's bytes undecoded, so the encoding named in the document is still the one its
// bytes are written in.
std::string readFixture(const char* name) { return test::fileBytes(test::fixturesDir() / "feeds" / name); }

// Covers both Chinese encodings at small size, with expected texts written in UTF-8. A wrong
// decoder would still give two entries, so it is the comparison of the titles that shows the right
// one was used.
TEST(FeedParserEncodings, DeclaredChineseEncodingsAreDecoded) {
  const std::string gbk = readFixture("rss_gbk.xml");
  const std::vector<FeedItem> gbkItems = {
      item("国产大模型发布新版本", "https://news.example.cn/a/1", storedAt("2024-03-05T00:30:00Z")),
      item("读书笔记：《三体》", "https://news.example.cn/a/2", storedAt("2024-03-06T10:00:00Z")),
  };
  EXPECT_EQ(FeedParser::parseBytes(gbk), gbkItems);
  // Undecoded bytes handed over as text are still read in their declared encoding.
  EXPECT_EQ(FeedParser::parse(gbk), gbkItems);

  const std::vector<FeedItem> big5Items = {
      item("臺灣書店巡禮", "https://zh.example.tw/posts/1", storedAt("2024-03-05T00:30:00Z")),
      item("夜讀札記", "https://zh.example.tw/posts/2", storedAt("2024-03-06T02:00:00Z")),
  };
  EXPECT_EQ(FeedParser::parseBytes(readFixture("atom_big5.xml")), big5Items);
}

// Feeds as sites serve them, each in its own encoding and shape: read as fetched bytes, and as
// the text the fetcher decodes them to.
TEST(FeedParserEncodings, FeedsOfEveryEncodingAndShape) {
  // The address is passed to FeedParser::read along with the document. An empty title means that
  // the row makes no claim about the feed's name, not that the name must be empty.
  const struct {
    const char* file;
    const char* documentUrl;
    const char* title;
    // One date in the table comes from parseFeedDate and not from storedAt. Its text has no zone,
    // so the instant depends on the zone the test runs in; computing the expectation the same way
    // keeps the row valid everywhere.
    std::vector<FeedItem> items;
  } feeds[] = {
      {"rss_gb2312_news.xml",
       "http://finance.example.cn/rss/finance.xml",
       "人民财经\u00A0滚动新闻",
       {item("朱镕基《讲话实录》再版\u00A0读者排队购买", "http://finance.example.cn/n1/2024/0305/c1004-40189.html",
             storedAt("2024-03-05T08:30:00Z")),
        item("央行：保持流动性合理充裕——专家解读", "http://finance.example.cn/n1/2024/0306/c1004-40190.html",
             parseFeedDate("2024-03-06 10:00:00")),
        item("A股三大指数集体收涨 成交额超万亿", "http://finance.example.cn/n1/2024/0307/c1004-40191.html?from=rss&src=1",
             storedAt("2024-03-07T07:05:00Z"))}},
      {"rss_latin1_blog.xml",
       "http://cafe.example.fr/feed/",
       "Le Café des Lettres",
       {item("“L’été” – notes de lecture", "http://cafe.example.fr/2024/03/ete.html", storedAt("2024-03-09T17:45:00Z")),
        item("Résumé & critique", "http://cafe.example.fr/2024/03/resume.html", storedAt("2024-03-10T08:00:00Z"))}},
      {"atom_blogger.xml",
       "https://shanju.blogspot.example/feeds/posts/default",
       "山居笔记",
       {item("春天的第一场雨", "https://shanju.blogspot.example/2024/03/blog-post.html", storedAt("2024-03-08T01:30:00Z")),
        item("https://shanju.blogspot.example/2024/03/untitled.html",
             "https://shanju.blogspot.example/2024/03/untitled.html", storedAt("2024-03-01T13:05:00Z"))}},
      {"atom_utf16le.xml",
       "https://dev.example.org/feed.xml",
       "开发者 周刊",
       {item("Why Rust matters", "https://dev.example.org/blog/2024/rust.html", storedAt("2024-03-04T08:00:00Z")),
        item("C&C++ std::span 入门", "https://dev.example.org/notes/span.html", storedAt("2024-03-02T04:00:00Z"))}},
      {"rdf_shift_jis.xml",
       "https://nikki.example.jp/index.rdf",
       "読書日記",
       {item("春の本棚", "https://nikki.example.jp/2024/03/05.html", storedAt("2024-03-05T12:30:00Z"))}},
      {"atom_big5.xml",
       "https://zh.example.tw/atom.xml",
       "",
       {item("臺灣書店巡禮", "https://zh.example.tw/posts/1", storedAt("2024-03-05T00:30:00Z")),
        item("夜讀札記", "https://zh.example.tw/posts/2", storedAt("2024-03-06T02:00:00Z"))}},
  };
  // Each file is read twice, first from its bytes and then from decoded text, and both passes must
  // give the same entries.
  for (const auto& feed : feeds) {
    SCOPED_TRACE(feed.file);
    const std::string bytes = readFixture(feed.file);
    const FeedDocument fromBytes = FeedParser::read(bytes, feed.documentUrl);
    EXPECT_TRUE(fromBytes.isFeed);
    EXPECT_EQ(fromBytes.items, feed.items);
    // Skips the rows whose expected title is empty, which would otherwise fail for a feed that
    // does have a name.
    if (*feed.title != '\0') EXPECT_EQ(fromBytes.title, feed.title);
    // The second argument is the content type a server would send with the feed. The ASSERT below
    // ends the test when decoding fails, because the next step dereferences the optional.
    const std::optional<std::string> decoded = text::decodeDocumentText(bytes, "application/rss+xml");
    ASSERT_TRUE(decoded.has_value());
    // The text is no longer in the file's own encoding here, so a parser that decoded it once more
    // by its declaration would damage every title outside ASCII.
    EXPECT_EQ(FeedParser::read(*decoded, feed.documentUrl).items, feed.items);
  }
}

// The literal is UTF-8 although it declares GBK, and it has to be read as it stands. In the
// fixture test above, parse gets bytes that really are GBK and must follow the declaration. The
// function receives nothing but the string, so the bytes themselves have to decide between the
// two.
TEST(FeedParserEncodings, DecodedTextIgnoresTheDeclaration) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"GBK\"?><rss><channel><item><title>中文标题</title>"
      "<link>https://e/1</link></item></channel></rss>";
  EXPECT_EQ(FeedParser::parse(text), std::vector<FeedItem>{item("中文标题", "https://e/1")});
}

// Compares parses on many threads with results computed beforehand on one thread. Two encodings
// are mixed so that decoder state leaking from one call into another would show up as a wrong
// title.
TEST(FeedParserEncodings, CallsOnManyThreadsShareNothing) {
  const std::string gbk = readFixture("rss_gbk.xml");
  const std::string big5 = readFixture("atom_big5.xml");
  const auto gbkItems = FeedParser::parseBytes(gbk);
  const auto big5Items = FeedParser::parseBytes(big5);
  // Without a known size, two empty results would match each other on every round and the test
  // would prove nothing.
  ASSERT_EQ(gbkItems.size(), 2u);
  // One counter per thread. The elements are separate ints, so each thread can write its own
  // without a lock.
  std::vector<int> mismatches(8, 0);
  {
    // The block around this vector matters: a jthread joins when it is destroyed, so all threads
    // have finished before the counters are read below it.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
      // The index is captured by value because the loop changes it while threads run. Everything
      // else is captured by reference and outlives the threads; the inputs and expected lists are
      // only read.
      threads.emplace_back([&, t] {
        for (int round = 0; round < 50; ++round) {
          // Neighbouring threads work on different encodings in the same round, and each thread
          // alternates. In round 0, thread 0 parses the Big5 file and thread 1 the GBK file; in
          // round 1 they swap.
          const bool odd = (t + static_cast<std::size_t>(round)) % 2 == 1;
          if (FeedParser::parseBytes(odd ? gbk : big5) != (odd ? gbkItems : big5Items)) ++mismatches[t];
        }
      });
    }
  }
  // Checked on the main thread after the joins, so a failure reports how many of a thread's 50
  // rounds went wrong.
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

// Entities must neither expand past the predefined ones nor load anything.
TEST(FeedParserHostileInput, EntityBombsAndExternalEntitiesStayUnexpanded) {
  // Holds real files for the external entities to point at. Were they missing, a parser that tried
  // to load them would find nothing and pass unnoticed.
  test::TempDir dir;
  {
    // Both streams close at the end of this block, which flushes the markers to disk before a
    // document refers to them.
    std::ofstream secret(dir / "secret.txt");
    secret << "SECRET-MARKER";
    std::ofstream dtd(dir / "evil.dtd");
    dtd << "<!ENTITY fromdtd \"DTD-MARKER\">";
  }
  const std::string secretUrl = "file://" + (dir / "secret.txt").string();
  const std::string dtdUrl = "file://" + (dir / "evil.dtd").string();
  std::string laughs = "<!ENTITY lol0 \"lol\">";
  // Each level is ten references to the one below, so lol1 stands for 10 copies of "lol" and lol9
  // for a billion, about 3 GB of text out of a declaration of a few hundred bytes.
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  // Five ways to bring in text: nested internal entities, an external entity, an external DTD, a
  // DTD pulled in through a parameter entity, and one plain internal entity. The last shows that
  // the rule is not about size: even a short declared entity must not be replaced by its value.
  const std::vector<std::string> documents = {
      "<?xml version=\"1.0\"?><!DOCTYPE rss [" + laughs +
          "]><rss><channel><item><title>&lol9;</title><link>https://e/1</link></item></channel></rss>",
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY xxe SYSTEM \"" + secretUrl +
          "\">]><rss><channel><item><title>&xxe;</title><link>https://e/1</link></item></channel></rss>",
      "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"" + dtdUrl +
          "\"><rss><channel><item><title>t&fromdtd;</title><link>https://e/1</link></item></channel></rss>",
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY % p SYSTEM \"" + dtdUrl +
          "\"> %p;]><rss><channel><item><title>t&fromdtd;</title><link>https://e/1</link></item></channel></rss>",
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"A-MARKER\">]><rss><channel><item><title>&a;</title>"
      "<link>https://e/1</link></item></channel></rss>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document.substr(0, 120));
    // Only the absence of expanded text is asked for; what a title holds in its place is left
    // open.
    for (const FeedItem& found : FeedParser::parseBytes(document)) {
      for (const std::string& text : {found.title, found.url}) {
        // Looks for "lollol" because a reference kept as written, "&lol9;", already contains "lol"
        // once. Two in a row can come only from expansion.
        EXPECT_EQ(text.find("lollol"), std::string::npos);
        EXPECT_EQ(text.find("MARKER"), std::string::npos);
      }
    }
  }
}

TEST(FeedParserHostileInput, HugeInputGivesAResult) {
  std::string many;
  // The entries are small but many, about 6 MB in all, so this covers total size where the later
  // parts cover single large nodes and depth. Every entry has to survive, not just a first batch.
  for (int i = 0; i < 20000; ++i) {
    many += "<item><title>Item " + std::to_string(i) + "</title><link>https://e/" + std::to_string(i) +
            "</link><description><![CDATA[<p>" + std::string(200, 'x') + "</p>]]></description></item>";
  }
  const auto items = FeedParser::parseBytes(rss(many));
  // Ends the test on a wrong count, so that back() is not called on an empty list.
  ASSERT_EQ(items.size(), 20000u);
  EXPECT_EQ(items.back(), item("Item 19999", "https://e/19999"));

  // One text far past the parser's own limits, then an entry after it.
  const std::string bigText = "<item><title>" + std::string(40u << 20, 'y') +
                              "</title><link>https://e/big</link></item><item><link>https://e/after</link></item>";
  // The 40 MiB title reads as empty, so the entry falls back to its link, just as one without a
  // title does. The entry after it shows that the pass went on.
  EXPECT_EQ(FeedParser::parseBytes(rss(bigText)),
            (std::vector<FeedItem>{item("https://e/big", "https://e/big"), item("https://e/after", "https://e/after")}));

  // A description is not part of a FeedItem, so even 20 MiB of it must leave the entry's title and
  // link untouched.
  const std::string bigCdata = "<item><title>T</title><link>https://e/1</link><description><![CDATA[" +
                               std::string(20u << 20, 'z') + "]]></description></item>";
  EXPECT_EQ(FeedParser::parseBytes(rss(bigCdata)), std::vector<FeedItem>{item("T", "https://e/1")});

  // The first entry is closed before the nesting starts. The 100,000 elements after it are never
  // closed, and the finished entry must still be returned.
  std::string deep = "<rss><channel><item><link>https://e/1</link></item>";
  for (int i = 0; i < 100000; ++i) deep += "<d>";
  EXPECT_EQ(FeedParser::parseBytes(deep), std::vector<FeedItem>{item("https://e/1", "https://e/1")});

  // Every open element costs the parser memory, so nesting deeper than 256 ends the pass even
  // when the document closes it again.
  std::string nested = "<rss><channel><item><link>https://e/1</link></item>";
  // 300 levels are enough to pass the limit, so the entry at the bottom is not reached. The one
  // after the closing tags is lost too, since the pass does not resume once it has ended.
  for (int i = 0; i < 300; ++i) nested += "<d>";
  nested += "<item><link>https://e/deep</link></item>";
  for (int i = 0; i < 300; ++i) nested += "</d>";
  nested += "<item><link>https://e/after</link></item></channel></rss>";
  EXPECT_EQ(FeedParser::parseBytes(nested), std::vector<FeedItem>{item("https://e/1", "https://e/1")});
}

// One node past libxml2's own 10 MB limit must not end the pass and drop the entries after it.
// Titles and links that long are nonsense, so they read as empty rather than as a cut-off text.
struct LargeNodeCase {
  const char* name;
  // Inserted without conversion, so its bytes must already be in the encoding given below; the GBK
  // row spells its title as \xD6\xD0 for that reason.
  std::string entry;
  // Lists only what the row's own markup gives; the loop appends the entry that follows it in
  // every document.
  std::vector<FeedItem> expected;
  // Stands last so that a row in plain UTF-8 can leave it out of its initialiser.
  const char* encoding = "UTF-8";
};

TEST(FeedParserHostileInput, OneHugeNodeKeepsEveryEntry) {
  // Barely more than 10,000,000 bytes: enough to pass the limit while keeping the documents as
  // small as the test allows.
  const std::string huge(10'500'000, 'x');
  // The huge node moves through each place a text can stand. Where the parser does not use it, as
  // in a description or an enclosure, nothing changes. Where it does, the value counts as empty
  // and the usual fallback follows: the title "Later" replaces a huge one, href replaces link
  // text, the next link replaces a huge href, and published replaces updated.
  const std::vector<LargeNodeCase> cases = {
      {"cdata_description", "<item><title>A</title><link>https://e/a</link><description><![CDATA[" + huge +
                                "]]></description></item>",
       {item("A", "https://e/a")}},
      {"attribute_of_an_unread_element",
       "<item><title>A</title><link>https://e/a</link><enclosure url=\"https://e/" + huge + "\"/></item>",
       {item("A", "https://e/a")}},
      {"text_in_a_declared_gbk_feed",
       "<item><title>\xD6\xD0</title><link>https://e/a</link><description>" + huge + "</description></item>",
       {item("中", "https://e/a")},
       "GBK"},
      {"cdata_title", "<item><title><![CDATA[" + huge + "]]></title><title>Later</title><link>https://e/a</link></item>",
       {item("Later", "https://e/a")}},
      {"link_text_gives_way_to_its_href",
       "<entry><link href=\"https://e/href\">https://e/" + huge + "</link></entry>",
       {item("https://e/href", "https://e/href")}},
      {"href_gives_way_to_the_next_link",
       "<entry><link href=\"https://e/" + huge + "\"/><link href=\"https://e/next\"/></entry>",
       {item("https://e/next", "https://e/next")}},
      {"date", "<entry><link href=\"https://e/a\"/><updated>" + huge +
                   "</updated><published>2024-03-01T00:00:00Z</published></entry>",
       {item("https://e/a", "https://e/a", storedAt("2024-03-01T00:00:00Z"))}},
  };
  for (const LargeNodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The root is rss for every row, including those that use entry elements, so entries are
    // recognised by their own name and not by the kind of feed around them.
    const std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                 "\"?><rss><channel>" + c.entry +
                                 "<item><title>After</title><link>https://e/after</link></item></channel></rss>";
    // A copy, because the table is const. The appended entry is the real point of the test: it
    // appears only if the parser got past the huge node.
    std::vector<FeedItem> expected = c.expected;
    expected.push_back(item("After", "https://e/after"));
    EXPECT_EQ(FeedParser::parseBytes(document), expected);
  }
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

// What a subscription is checked by: whether the document is a feed at all, and its own name.
TEST(FeedDocumentTest, TellsAFeedByItsDocumentElementAndReadsItsOwnTitle) {
  // Only a title directly under the channel or feed counts: "Logo" inside image comes first, yet
  // "Real" is reported, and an entry's title leaves the feed's empty. RSS 1.0 keeps its items
  // beside the channel, not in it, and they are found there. The web pages have a title, "Home",
  // but since they are no feeds none is reported.
  const struct {
    const char* name;
    std::string document;
    bool isFeed;
    const char* title;
    // Counts entries that have a link, so the feed whose only entry has just a title expects 0 and
    // is a feed all the same.
    std::size_t items;
  } cases[] = {
      {"rss", rss("<item><title>First post</title><link>https://example.com/1</link></item>"), true, "Channel", 1},
      {"atom", atom("<entry><title>Entry</title><link href=\"https://example.com/e\"/></entry>"), true, "Feed", 1},
      {"rss 1.0",
       "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
       "xmlns=\"http://purl.org/rss/1.0/\"><channel><title> 山野 笔记 </title></channel>"
       "<item><title>一</title><link>https://example.com/1</link></item></rdf:RDF>",
       true, "山野 笔记", 1},
      {"a feed without entries", rss(""), true, "Channel", 0},
      {"rss whose image has a title",
       "<rss><channel><image><title>Logo</title></image><title>Real</title></channel></rss>", true, "Real", 0},
      {"an entry's title is not the feed's", "<feed><entry><title>Only entry</title></entry></feed>", true, "", 0},
      {"a web page", "<!doctype html><html><head><title>Home</title></head><body><p>hi</body></html>", false, "", 0},
      {"xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Home</title></head></html>", false, "", 0},
      {"json", "{\"items\": []}", false, "", 0},
      {"nothing", "", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No address is passed here, so nothing but the document's own content can decide the outcome.
    const FeedDocument document = FeedParser::read(c.document);
    EXPECT_EQ(document.isFeed, c.isFeed);
    // Checked for every row, unlike in the fixture test: here an empty title is a claim that none
    // was found.
    EXPECT_EQ(document.title, c.title);
    EXPECT_EQ(document.items.size(), c.items);
  }
}

}  // namespace
}  // namespace ls
