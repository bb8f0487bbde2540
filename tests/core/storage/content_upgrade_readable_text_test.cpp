// The readable-text measures the content-upgrade check and the quality gate count with.
#include <gtest/gtest.h>

#include <string>

#include "core/importing/readable_body_text.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// A block counts only when it holds no other block. In the first case the list item gives way to
// its paragraph, so two blocks remain; in a section or quotation the x beside the inner paragraph
// is lost.
TEST(ReadableBodyTextTest, LeafBlocks) {
  struct Case {
    const char* html;
    const char* body;
    std::int64_t blocks;
  };
  const Case cases[] = {
      {"<p>a</p><li><p>b</p></li>", "a b", 2},
      {"<div>only <span>divs</span></div>", "", 0},
      {"<p>a</p><p></p><p>b</p>", "a  b", 3},
      {"<section>x<p>y</p></section>", "y", 1},
      {"<blockquote>x<p>y</p></blockquote>", "y", 1},
      {"<pre><code>int  a;</code></pre>", "int  a;", 1},  // preformatted text stays as written
      {"<SECTION>text</SECTION>", "text", 1},
      {"<p>a<br>b</p>", "a b", 1},
      {"<table><tr><td>1</td><th>2</th></tr></table>", "1 2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(htmlArticleBodyText(c.html), c.body);
    EXPECT_EQ(countReadableSurfaceBlocks(c.html), c.blocks);
  }
}

// For the gate, headings are dropped when there is other body text, so a title cannot pass for
// content. When headings are all there is, they are kept.
TEST(ReadableBodyTextTest, HeadingsForTheQualityGate) {
  EXPECT_EQ(htmlArticleBodyText("<h1>Title</h1><p>body</p>"), "Title body");
  EXPECT_EQ(htmlArticleBodyTextForQualityGate("<h1>Title</h1><p>body</p>"), "body");
  EXPECT_EQ(htmlArticleBodyTextForQualityGate("<H2>One</H2><h3>Two</h3>"), "One Two");
}

TEST(ReadableBodyTextTest, PlainTextReadsEveryMain) {
  EXPECT_EQ(htmlPlainText("<div>loose</div>"), "loose");
  // The text of main is added once more after the whole text, so b appears twice.
  EXPECT_EQ(htmlPlainText("a<main>b</main>"), "a b b");
}

// No-break and ideographic spaces are white space, a zero-width space is not. A flag is two
// scalars, an accent after its letter counts separately, and an invalid byte counts as one.
TEST(ReadableBodyTextTest, CompactCharacterCountCountsScalars) {
  EXPECT_EQ(compactCharacterCount(" \t\n\u00a0\u3000"), 0);
  EXPECT_EQ(compactCharacterCount("\u200b"), 1);
  EXPECT_EQ(compactCharacterCount("e\u0301"), 2);
  EXPECT_EQ(compactCharacterCount("🇨🇳 好"), 3);
  EXPECT_EQ(compactCharacterCount(std::string("a\xff", 2)), 2);
}

// Only http and https addresses count, whatever their case and with white space around them
// ignored.
TEST(ReadableBodyTextTest, RemoteImages) {
  EXPECT_TRUE(hasNonLocalizedRemoteImages("<img src=\" HTTPS://a.com/x.png\">"));
  EXPECT_TRUE(hasNonLocalizedRemoteImages("<p><img src=\"local.png\"><img src=\"http://a.com/x\"></p>"));
  EXPECT_FALSE(hasNonLocalizedRemoteImages("<img src=\"//a.com/x.png\">"));
  EXPECT_FALSE(hasNonLocalizedRemoteImages("<img src=\"data:image/png;base64,AA\"><img src=\"file:///x\">"));
  EXPECT_FALSE(hasNonLocalizedRemoteImages("  \t"));
}

TEST(ReadableBodyTextTest, FallbackTitle) {
  // Midday UTC, so the local date is the same day in any zone within twelve hours.
  const Timestamp noon = *parseTimestamp("2024-03-05T12:00:00Z");
  // The host is put in lower case and loses its www; without a scheme it is still recognised.
  // Where no host can be found, the trimmed input itself is used.
  EXPECT_EQ(fallbackImportTitle(" https://WWW.Example.COM/a ", noon), "example.com · 2024-03-05");
  EXPECT_EQ(fallbackImportTitle("mp.weixin.qq.com/s/abc", noon), "mp.weixin.qq.com · 2024-03-05");
  EXPECT_EQ(fallbackImportTitle("", noon), "未知来源 · 2024-03-05");
  EXPECT_EQ(fallbackImportTitle("/just/a/path", noon), "/just/a/path · 2024-03-05");
}

}  // namespace
}  // namespace ls
