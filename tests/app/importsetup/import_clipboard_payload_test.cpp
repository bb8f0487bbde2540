// What a clipboard's three representations ask to import: link-only copies go to their address,
// articles stay articles, and the source address follows the explicit URL, then the document.
#include <gtest/gtest.h>

#include "app/importsetup/import_clipboard_payload.h"

namespace ls {
namespace {

using ImportClipboardReader::makePayload;
using Opt = std::optional<std::string>;

// Prose with no address in it, long enough that makePayload keeps it as an article. It serves both
// as plain text and as the HTML body, so a missing source address in a case cannot be blamed on
// the text.
const std::string kArticle =
    "复利的真正含义并不是简单的利滚利，而是时间让微小的优势不断累积。一个人每天进步一点点，"
    "一年之后的差距会远远超过直觉的估计。长期主义要求我们耐心地做正确的事情，并且相信时间的力量。"
    "很多人高估了一年能做成的事，却低估了十年能做成的事。";

// Each row hands makePayload up to three optional representations, where {} means the clipboard
// lacks that one. No row may yield an article: a title or a short preview around a link is not a
// body, and blank text such as "  " or "\n" counts as nothing at all.
TEST(ImportClipboardPayloadTest, LinkCopiesGoToTheirAddress) {
  struct Case {
    const char* name;
    Opt plain, html, url;
    std::vector<std::string> urls;
    // Set only where one address stands out. Two addresses in the URL text are both imported, but
    // neither can be called the source, so that row expects none.
    Opt source;
  } cases[] = {
      {"bare anchor", "https://example.com/a", R"(<a href="https://example.com/a">https://example.com/a</a>)", {},
       {"https://example.com/a"}, "https://example.com/a"},
      {"anchor alone", {}, R"(<a href="https://example.com/b">文章标题</a>)", {}, {"https://example.com/b"}, "https://example.com/b"},
      {"relative anchor with url text", "文章标题", R"(<a href="/post/1">文章标题</a>)", "https://example.com/post/1",
       {"https://example.com/post/1"}, "https://example.com/post/1"},
      {"url text alone", {}, {}, "example.com/c", {"https://example.com/c"}, "https://example.com/c"},
      {"two url texts", {}, {}, "https://a.example/1 https://b.example/2", {"https://a.example/1", "https://b.example/2"}, {}},
      {"plain preview", "深度好文：复利的力量\n一文讲清长期主义\nhttps://mp.weixin.qq.com/s/abc", {}, {},
       {"https://mp.weixin.qq.com/s/abc"}, "https://mp.weixin.qq.com/s/abc"},
      {"nothing", "  ", "\n", {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto payload = makePayload(c.plain, c.html, c.url);
    EXPECT_EQ(payload.urls, c.urls) << c.name;
    EXPECT_FALSE(payload.articleHtml) << c.name;
    EXPECT_FALSE(payload.plainTextArticleBody) << c.name;
    EXPECT_EQ(payload.sourceUrlCandidate, c.source) << c.name;
  }
}

// The document carries both a canonical link and an og:url, and the canonical one wins. Its rel
// holds two words, one capitalised, so the match is by word and ignores case. The reference in the
// address is decoded: ?a=1&amp;b=2 comes out as ?a=1&b=2.
TEST(ImportClipboardPayloadTest, ArticlesStayArticlesAndTheDocumentNamesItsSource) {
  const std::string html = "<html><head><link rel=\"Canonical alternate\" href=\"https://example.com/post?a=1&amp;b=2\">"
                           "<meta property=\"og:url\" content=\"https://example.com/og\"></head><body><h1>复利</h1><p><em>" +
                           kArticle + "</em></p></body></html>";
  auto payload = makePayload(kArticle, html, {});
  // Must stop the test here, since the next line dereferences the optional.
  ASSERT_TRUE(payload.articleHtml);
  EXPECT_NE(payload.articleHtml->find("<h1>"), std::string::npos);
  EXPECT_EQ(payload.plainTextArticleBody, kArticle);
  EXPECT_EQ(payload.sourceUrlCandidate, "https://example.com/post?a=1&b=2");
  // Same document again, now with a URL representation: that one outranks everything the document
  // says about itself.
  EXPECT_EQ(makePayload(kArticle, html, "https://example.com/explicit").sourceUrlCandidate, "https://example.com/explicit");

  // An address inside long prose is offered in urls, yet it is not the source: the article
  // mentions that page and was not copied from it.
  const std::string mentioning = kArticle + "详见 https://example.com/ref 。";
  payload = makePayload(mentioning, {}, {});
  EXPECT_EQ(payload.plainTextArticleBody, mentioning);
  EXPECT_EQ(payload.urls, std::vector<std::string>{"https://example.com/ref"});
  EXPECT_FALSE(payload.sourceUrlCandidate);

  // The counterpart of the case above: a short phrase around one address is no article, so here
  // the address does become the source.
  payload = makePayload("看看这个 https://example.com/short", {}, {});
  EXPECT_FALSE(payload.plainTextArticleBody);
  EXPECT_EQ(payload.sourceUrlCandidate, "https://example.com/short");
  // With no canonical link in the document a twitter:url meta tag is enough, and its name is
  // matched whatever its capitals.
  EXPECT_EQ(ImportClipboardReader::documentSourceUrlCandidate(
                R"(<meta name="Twitter:URL" content="https://example.com/tw"><p>x</p>)"),
            "https://example.com/tw");
}

// Whatever scheme a copied link or a pasted document names, only web addresses come out to be
// fetched or opened.
TEST(ImportClipboardPayloadTest, OnlyWebAddressesComeOut) {
  // The rows cover the ways an address can arrive: an anchor's href, the URL text, and the
  // document's own canonical or og:url tag.
  struct Case {
    const char* name;
    Opt plain, html, url;
  } cases[] = {
      {"javascript href", "文章标题", R"html(<a href="javascript:alert(document.cookie)">文章标题</a>)html", {}},
      {"file href", "文章标题", R"(<a href="file:///etc/passwd">文章标题</a>)", {}},
      {"data href", {}, R"html(<a href='data:text/html,<script>alert(1)</script>'>x</a>)html", {}},
      {"custom scheme url text", {}, {}, "larkspan://import?path=/etc/passwd"},
      {"file canonical", kArticle, "<link rel=\"canonical\" href=\"file:///home/user/page.html\"><p>" + kArticle + "</p>", {}},
      {"javascript og:url", kArticle,
       "<meta property=\"og:url\" content=\"javascript:location='x'\"><p>" + kArticle + "</p>", {}},
  };
  for (const auto& c : cases) {
    // In the last two rows the body is a real article and only the tag in the document is refused,
    // so only the addresses are checked here.
    const auto payload = makePayload(c.plain, c.html, c.url);
    EXPECT_TRUE(payload.urls.empty()) << c.name << ": " << (payload.urls.empty() ? "" : payload.urls.front());
    EXPECT_FALSE(payload.sourceUrlCandidate) << c.name << ": " << payload.sourceUrlCandidate.value_or("");
  }
}

}  // namespace
}  // namespace ls
