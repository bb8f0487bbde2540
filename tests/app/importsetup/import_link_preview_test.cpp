/*
 * Checks how a pasted link preview is told apart from an article. For HTML the question is whether
 * everything hangs on one address, for plain text whether a few lines around an address are only
 * its title and summary. The plain-text path chains the reader's functions: soft-wrapped lines are
 * joined first, then the addresses and the remaining text are both taken from the joined result.
 * The last test covers the small measures for text length and source lines.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/importsetup/import_clipboard_reader.h"
#include "app/importsetup/import_link_preview.h"

namespace ls {
namespace {

using namespace ImportClipboardReader;

// The two anchors of the marked card lead to one address and count as one link; two different
// addresses do not. A relative href is enough when the clipboard also carries an explicit address.
TEST(ImportLinkPreview, LinkOnlyHtml) {
  struct Case {
    const char* name;
    std::string html;
    std::optional<std::string> plain;
    bool explicitUrl;
    bool linkOnly;
  };
  // The same long text stands in rows with either answer, so length alone cannot be what decides
  // them.
  const std::string summary(400, 'x');
  const Case cases[] = {
      {"one anchor, the address as plain text", "<a href=\"https://example.com/a\">https://example.com/a</a>", "https://example.com/a", false, true},
      {"padded with non-breaking spaces", "<p>&nbsp;<a href=\"https://example.com/a\">标题</a>&#160;</p>", "标题", false, true},
      {"unquoted href", "<a href=https://example.com/a>标题</a>", std::nullopt, false, true},
      {"relative href with an explicit address", "<a href=\"/a\">标题</a>", "标题", true, true},
      {"marked card with a long summary and two anchors to one address",
       "<div class=\"link-preview card\"><a href=\"https://example.com/a\"><img src=x></a><a href=\"https://example.com/a\">标题</a><p>" + summary + "</p></div>",
       std::nullopt, false, true},
      {"generic card whose text begins with the anchor",
       "<div><a href=\"https://example.com/a\">标题 · 站点</a>\n<p>" + summary + "</p></div>", "标题 · 站点 " + summary, false, true},
      {"an article without anchors", "<h1>标题</h1><p>" + summary + "</p>", std::nullopt, false, false},
      {"two addresses", "<p>" + summary + "<a href=\"https://a.example/x\">a</a><a href=\"https://b.example/y\">b</a></p>", std::nullopt, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLinkOnlyHtml(c.html, c.plain, c.explicitUrl), c.linkOnly) << c.name;
}

// Addresses and leftover text must come from the joined text, not the original; otherwise a
// wrapped address would be cut short and its tail counted as summary.
std::optional<std::string> previewed(const std::string& text) {
  const std::string joined = textByJoiningSoftWrappedUrlLines(text);
  return plainTextLinkPreviewPrimaryUrl(joined, extractUrls(joined), urlFreeText(joined));
}

TEST(ImportLinkPreview, PlainTextPreviews) {
  const std::string shortSummary = "一段不长的摘要，说明这篇文章讲什么。";
  std::string longSummary;
  for (int i = 0; i < 40; ++i) longSummary += "很长的摘要文字。";  // 320 compact characters
  std::string tooLong;
  // 160 times 8 characters are 1280, too much for a preview even with a source line present.
  for (int i = 0; i < 160; ++i) tooLong += "很长的摘要文字。";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> url;
  };
  // The added 长 takes the summary to 321 compact characters. That is refused on its own, but
  // accepted once a line names the site, either as a bare domain or as the site's root address.
  // Another page of the same site is no such line: it makes a second candidate, and the result is
  // empty. A single line is no preview either.
  const Case cases[] = {
      {"title, summary, address", "标题\n" + shortSummary + "\nhttps://example.com/post/1", "https://example.com/post/1"},
      {"a label before the address", "标题\n" + shortSummary + "\n链接：https://example.com/post/1", "https://example.com/post/1"},
      {"long summary without a source line", "标题\n" + longSummary + "长\nhttps://example.com/post/1", std::nullopt},
      {"long summary with a domain line", "标题\n" + longSummary + "长\nexample.com\nhttps://example.com/post/1", "https://example.com/post/1"},
      {"long summary with the site's root", "标题\n" + longSummary + "长\n来源：https://www.example.com/\nhttps://example.com/post/1",
       "https://example.com/post/1"},
      {"too long", "标题\n" + tooLong + "\nexample.com\nhttps://example.com/post/1", std::nullopt},
      {"one line", "看看 https://example.com/post/1 这篇", std::nullopt},
      {"another page of the site", "标题\n" + shortSummary + "\nhttps://example.com/other\nhttps://example.com/post/1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(previewed(c.text), c.url) << c.name;
}

TEST(ImportLinkPreview, Measures) {
  // Whitespace of any kind is skipped and a Chinese character counts as one, not as its three
  // bytes in UTF-8.
  EXPECT_EQ(compactCharacterCount(" 中 文\n a "), 3u);
  EXPECT_EQ(normalizedInlineText("  a \n\t b  "), "a b");
  // A source line is a bare domain: it needs a dot, and no other word may stand beside it.
  EXPECT_TRUE(isLikelyPlainTextPreviewSourceLine("news.example.com"));
  EXPECT_FALSE(isLikelyPlainTextPreviewSourceLine("example"));
  EXPECT_FALSE(isLikelyPlainTextPreviewSourceLine("a example.com"));
}

}  // namespace
}  // namespace ls
