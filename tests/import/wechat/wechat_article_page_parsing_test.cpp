/*
 * Checks how a WeChat page, held as a string, becomes an article title, byline and body. The small
 * helpers for element lookup, script strings and titles are pinned down with tables of inputs, and
 * the two document builders that rely on the same kinds of input are then tested on whole pages.
 * One builder reads the body from the js_content element, the other from a value inside a script.
 * No test touches the network or shares state with another.
 */
#include <gtest/gtest.h>

#include <string>

#include "import/wechat/wechat_article_page_parsing.h"

namespace ls {
namespace {

using namespace wechat_page;

// Counts characters, not bytes: each one takes three bytes in UTF-8, so hanCharacters(100) is 300
// bytes long. That makes a limit measured in bytes show up as a failure.
std::string hanCharacters(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "文";
  return out;
}

// A page counts as verification on a marker address in either letter case, on target_url together
// with poc_token, or on the notice together with its 去验证 link. One half of a pair is not enough.
// The first case also shows that a marker wins over an existing js_content element.
TEST(WeChatPageParsing, VerificationPages) {
  struct Case {
    const char* html;
    bool verification;
  };
  const Case cases[] = {
      {"<html><script>var u='MMBIZWAP:SECITPTPAGE/VERIFY.HTML';</script><div id=js_content>正文</div></html>", true},
      {"<script>location='/mp/secitptpage/template/verify?x=1'</script>", true},
      {"<script>window.cgiData={target_url:'x', poc_token:'y'}</script>", true},
      {"<script>window.cgiData={target_url:'x'}</script>", false},
      {"<body><p>当前环境异常，完成验证后即可继续访问。</p><a>去验证</a></body>", true},
      {"<body><p>当前环境异常</p></body>", false},
      {"<body><div id=\"js_content\">普通文章</div></body>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWeChatEnvironmentVerificationPage(c.html), c.verification) << c.html;
}

// Pins the lower limit from both sides: 99 characters give no document, 100 do. The class
// attribute before the id and the &amp;amp; in the title also check attribute order and entity
// decoding.
TEST(WeChatPageParsing, DirectDocumentNeedsOneHundredCharacters) {
  const auto page = [](std::size_t count) {
    return "<html><head><meta property=\"og:title\" content=\"标题 &amp; 更多\"></head><body>"
           "<div class=\"rich\" id=\"js_content\"><p>" + hanCharacters(count) + "</p></div></body></html>";
  };
  EXPECT_FALSE(directWeChatArticleDocument(page(99)).has_value());
  const auto document = directWeChatArticleDocument(page(100));
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->compactTextLength, 100);
  EXPECT_EQ(document->contentHtml, "<p>" + hanCharacters(100) + "</p>");
  EXPECT_EQ(document->title, "标题 & 更多");
  EXPECT_EQ(document->contentTemplate, ImportContentTemplate::standard);
  EXPECT_FALSE(document->byline.has_value());
}

TEST(WeChatPageParsing, ContentElementLookup) {
  struct Case {
    const char* html;
    std::optional<std::string> inner;
  };
  // The id must match as a whole, quoted or not, and tag case is ignored. Nested elements of the
  // same name are balanced: in the fifth case the inner closing div only returns to the outer
  // level, so the result runs on through "tail". If the element never closes, the result is
  // nullopt, not a partial body.
  const Case cases[] = {
      {"<div id='js_content'>a</div>", "a"},
      {"<DIV ID=js_content>b</DIV>", "b"},
      {"<div id=\"js_content_more\">x</div>", std::nullopt},
      {"<section id=\"js_content\"><div>one</div><div><div/>two</div></section>",
       "<div>one</div><div><div/>two</div>"},
      {"<div id=\"js_content\"><div>inner</div>tail</div><div>after</div>", "<div>inner</div>tail"},
      {"<div id=\"js_content\"><div>never closed</div>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlElementInnerHTML("js_content", c.html), c.inner) << c.html;
  EXPECT_TRUE(containsWeChatContentElement("<div id=js_content></div>"));
  EXPECT_FALSE(containsWeChatContentElement("<div id=js_content2></div>"));
}

TEST(WeChatPageParsing, ScriptStrings) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  };
  // These are raw strings, so the parser itself sees the backslashes. A surrogate pair joins into
  // one character, while a lone half, bad hex digits or an unknown escape lose only the backslash:
  // \q becomes q. A string without its closing quote gives nullopt.
  const Case cases[] = {
      {R"("a\nb\t\"q\" \/ \\")", "a\nb\t\"q\" / \\"},
      {R"('\x3cp\x3e')", "<p>"},
      {R"('\ud83d\ude00')", "\U0001F600"},
      {R"('\ud83d x')", "ud83d x"},
      {R"('\u4e2d\q\zz')", "中qzz"},
      {R"('\uZZZZ')", "uZZZZ"},
      {R"('no end)", std::nullopt},
      {R"('ends with \)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseJavaScriptString(c.text, 0), c.value) << c.text;

  // An empty value does not end this search: nick_name is skipped and author answers.
  EXPECT_EQ(firstJavaScriptStringValue("var d = {nick_name: '', author: \"作者\"};", {"nick_name", "author"}), "作者");
  EXPECT_EQ(firstJavaScriptStringValue("{'title':'unterminated", {"title"}), std::nullopt);
  // A key must match whole, so the "title" inside "subtitle" is not a hit.
  EXPECT_EQ(firstJavaScriptStringValue("subtitle: 'no'", {"title"}), std::nullopt);
  EXPECT_EQ(firstRegexQuotedJavaScriptString("window.msg_title = window.title = \"标题\";", msgTitlePattern), "标题");
}

TEST(WeChatPageParsing, Titles) {
  // Leading blank lines are skipped, the first line with text is used, and its inner runs of
  // spaces shrink to one.
  EXPECT_EQ(cleanWeChatTitle("  \r\n  第二行   标题 \n第三行", fallbackTitle), "第二行 标题");
  EXPECT_EQ(cleanWeChatTitle("", fallbackTitle), "微信文章");
  EXPECT_EQ(cleanWeChatTitle(hanCharacters(45), fallbackTitle), hanCharacters(40));
  // The letter e and its combining accent count as one character, so 1 + 39 fills the limit of 40
  // and the x is dropped. Counting code points would give 41 and lose the last Han character
  // instead.
  EXPECT_EQ(cleanWeChatTitle("e\u0301" + hanCharacters(39) + "x", fallbackTitle), "e\u0301" + hanCharacters(39));

  // The first h1 holds only an image: no title from h1, even with a later h1.
  EXPECT_EQ(firstElementText("h1", "<h1><img src=x></h1><h1>later</h1>"), std::nullopt);
  EXPECT_EQ(firstMetaContent("<META NAME=\"Author\" content=\"\"><meta name=author content='张三'>", {"author"}),
            "张三");
}

TEST(WeChatPageParsing, TitleChainOfTheDirectDocument) {
  // At 120 characters the body clears the minimum of 100, which is why the results below are
  // dereferenced without a check.
  const std::string body = "<div id=\"js_content\">" + hanCharacters(120) + "</div>";
  EXPECT_EQ(directWeChatArticleDocument("<h2 id=\"activity-name\"> 活动 标题 </h2>" + body)->title, "活动 标题");
  EXPECT_EQ(directWeChatArticleDocument("<h1>一级</h1>" + body)->title, "一级");
  // An empty msg_title ends the search: the "title" key is not reached.
  EXPECT_EQ(directWeChatArticleDocument(body + "<script>window.msg_title = '';var x={title:'t'}</script>")->title,
            "微信文章");
  const auto withAuthor =
      directWeChatArticleDocument(body + "<script>var a={title:'键',nick_name:'公众号'}</script>");
  EXPECT_EQ(withAuthor->title, "键");
  EXPECT_EQ(withAuthor->byline, "公众号");
}

TEST(WeChatPageParsing, ScriptHeldDocuments) {
  // The body here is far under 100 characters, so that minimum does not apply to script values.
  // Taking it from content_noencode selects the short post template, whereas the content key below
  // gives the standard one.
  const auto shortPost = cachedWeChatArticleDocument(
      R"(<script>var d = {title: '短文', content_noencode: '\x3cp\x3e你好，世界\x3c/p\x3e', nick_name: '号'};</script>)");
  ASSERT_TRUE(shortPost.has_value());
  EXPECT_EQ(shortPost->contentHtml, "<p>你好，世界</p>");
  EXPECT_EQ(shortPost->contentTemplate, ImportContentTemplate::wechatShortPost);
  EXPECT_EQ(shortPost->title, "短文");
  EXPECT_EQ(shortPost->byline, "号");

  struct Case {
    const char* script;
    std::string html;
  };
  // Plain text is escaped and split into paragraphs at blank lines, or before a numbered item such
  // as 1） that follows a wide gap. Inline tags survive, with a single newline turned into a br.
  // Text that decodes to block markup is kept as it is, without an added p.
  const Case cases[] = {
      {R"({content: '第一段\n\n第二段'})", "<p>第一段</p>\n<p>第二段</p>"},
      {R"({content: '引言  1）第一条'})", "<p>引言</p>\n<p>1）第一条</p>"},
      {R"({content: 'a < b'})", "<p>a &lt; b</p>"},
      {R"({content: '<b>粗</b>\n行二\n\n<i>斜</i>'})", "<p><b>粗</b><br>行二</p>\n<p><i>斜</i></p>"},
      {R"({content: '&lt;div&gt;已有结构&lt;/div&gt;'})", "<div>已有结构</div>"},
  };
  for (const Case& c : cases) {
    const auto document = cachedWeChatArticleDocument(c.script);
    ASSERT_TRUE(document.has_value()) << c.script;
    EXPECT_EQ(document->contentHtml, c.html) << c.script;
    EXPECT_EQ(document->contentTemplate, ImportContentTemplate::standard);
    EXPECT_EQ(document->title, "微信文章");
  }
  EXPECT_FALSE(cachedWeChatArticleDocument("{content: '   '}").has_value());
  EXPECT_FALSE(cachedWeChatArticleDocument("<p>no script value</p>").has_value());
}

TEST(WeChatPageParsing, FallbackExtractedArticle) {
  CachedWeChatArticleDocument document;
  document.title = "标题";
  document.contentHtml = "<p>x</p>";
  // Only the text has 300 characters, so the expected length shows that it is measured from this
  // field and not from contentHtml. The excerpt is cut at 160.
  document.text = hanCharacters(300);
  const ExtractedArticle article = document.fallbackExtractedArticle();
  EXPECT_EQ(article.content, "<div id=\"js_content\"><p>x</p></div>");
  EXPECT_EQ(article.excerpt, hanCharacters(160));
  EXPECT_EQ(article.length, 300);
  EXPECT_EQ(article.siteName, "微信公众号");
}

}  // namespace
}  // namespace ls
