/*
 * Feeds pasted text and HTML to the clipboard reader and compares the addresses it finds with
 * exact lists. Plain text goes through extractUrls, which has to decide where an address ends,
 * whether it continues on the next line and which bare domains count, while linkHrefUrls takes
 * only href attributes. The last case checks the complement, the text left once addresses are cut
 * out. Lists are compared in order, so addresses must come out as they appear in the input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/importsetup/import_clipboard_reader.h"

namespace ls {
namespace {

using Urls = std::vector<std::string>;

TEST(ImportClipboardReader, ExtractsAddressesFromPastedText) {
  struct Case {
    const char* name;
    std::string text;
    Urls urls;
  };
  const Case cases[] = {
      {"chinese punctuation ends an address", "看这篇https://example.com/a。还有https://example.com/b，好文", {"https://example.com/a", "https://example.com/b"}},
      {"parentheses in prose", "(see https://example.com/x) and https://en.wikipedia.org/wiki/Go_(game)",
       {"https://example.com/x", "https://en.wikipedia.org/wiki/Go_(game)"}},
      {"full-width closing parenthesis", "链接：https://example.com/p）", {"https://example.com/p"}},
      {"trailing run of marks", "https://example.com/q?!!.", {"https://example.com/q"}},
      {"wrapped after a hyphen", "https://example.com/long-\n  path/to/page", {"https://example.com/long-path/to/page"}},
      {"a new address on the next line", "https://example.com/a-\nhttps://example.com/b", {"https://example.com/a-", "https://example.com/b"}},
      {"wrapped after =", "https://example.com/s?id=\n12345", {"https://example.com/s?id=12345"}},
      {"a word after a slash stays apart", "https://example.com/a/\nhello", {"https://example.com/a/"}},
      {"references", "https://example.com/?a=1&amp;b=2&#47;c", {"https://example.com/?a=1&b=2/c"}},
      {"bad references stay", "https://example.com/&#xD800;a&#1114112;b", {"https://example.com/&#xD800;a&#1114112;b"}},
      {"invisible characters", "https://exa\u200Bmple.com/a\u00ADb", {"https://example.com/ab"}},
      {"www and bare domains", "www.example.com 和 example.org/path 和 example.net", {"https://www.example.com", "https://example.org/path"}},
      {"mail addresses are no addresses", "mail me: someone@example.com/x", {}},
      {"one address per key", "https://example.com/a#one https://example.com/a#two", {"https://example.com/a#one"}},
      {"wechat share text", "【文章标题】作者说……\nhttps://mp.weixin.qq.com/s/AbC-123_x 复制链接到浏览器打开",
       {"https://mp.weixin.qq.com/s/AbC-123_x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportClipboardReader::extractUrls(c.text), c.urls) << c.name;
}

// Quotes of either kind, no quotes, capitals and a line break inside the tag all have to parse.
// Relative and fragment links are dropped, and the repeated /c is listed once.
TEST(ImportClipboardReader, HrefAddressesFromHtml) {
  const std::string html =
      "<p><a href=\"https://example.com/a?x=1&amp;y=2\">一</a> <A class=x HREF='https://example.com/b'>二</A>"
      "<a href=https://example.com/c>三</a><a href=\"/relative\">相对</a><a href=\"#top\">顶</a>"
      "<a href=\"https://example.com/c\">again</a><a\nhref=\"www.example.org/d\">四</a></p>";
  EXPECT_EQ(ImportClipboardReader::linkHrefUrls(html),
            (Urls{"https://example.com/a?x=1&y=2", "https://example.com/b", "https://example.com/c", "https://www.example.org/d"}));
}

TEST(ImportClipboardReader, UrlFreeText) {
  // Only the address goes; the spaces on both sides of it stay, hence two in a row.
  EXPECT_EQ(ImportClipboardReader::urlFreeText("读一下 https://example.com/a 吧"), "读一下  吧");
}

}  // namespace
}  // namespace ls
