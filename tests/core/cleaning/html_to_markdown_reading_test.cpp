// Reader HTML to Markdown as a vault's readers read it: every note goes through CommonMark's
// reference renderer, and what it shows (the text, the links, the images, the marks) is the
// page's, with no raw HTML and no address that runs script; over a table of ordinary and hostile
// fragments, the injection payloads and the corpus pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/cleaning/html_sanitizer.h"
#include "core/cleaning/html_to_markdown.h"
#include "core/text/utf8.h"
#include "tests/support/commonmark_reading.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Where two texts part, with some of each around it: whole pages are too long to compare by eye.
std::string whereTheyPart(std::string_view read, std::string_view page) {
  const auto [a, b] = std::mismatch(read.begin(), read.end(), page.begin(), page.end());
  const std::size_t at = static_cast<std::size_t>(a - read.begin());
  const std::size_t from = at > 60 ? at - 60 : 0;
  return "rendered: ..." + std::string(read.substr(from, 140)) + "\npage:     ..." + std::string(page.substr(from, 140));
}

// Marks read apart from the punctuation at their edges, which the note moves out of them, and
// from how runs of one mark side by side are split.
std::string emphasizedText(const std::vector<std::string>& runs) {
  std::string out;
  for (std::string_view run : runs) {
    for (std::size_t at = 0; !run.empty(); at = 0) {
      if (MarkdownText::flankOf(text::detail::nextScalar(run, at)) != MarkdownText::Flank::punctuation) break;
      run.remove_prefix(at);
    }
    for (std::size_t at = run.size(); !run.empty(); at = run.size()) {
      if (MarkdownText::flankOf(text::detail::prevScalar(run, at)) != MarkdownText::Flank::punctuation) break;
      run.remove_suffix(run.size() - at);
    }
    out += run;
  }
  return out;
}

enum class Comparing { inOrderWithMarks, inOrder, inAnyOrder };

// The text's scalars sorted, and the links and images sorted.
void sortForAnyOrder(test::ReadPage& page) {
  std::u32string scalars;
  for (std::size_t at = 0; at < page.text.size();) scalars.push_back(text::detail::nextScalar(page.text, at));
  std::sort(scalars.begin(), scalars.end());
  page.text.clear();
  for (const char32_t c : scalars) text::detail::appendScalar(page.text, c);
  const auto byAddress = [](const test::ReadLink& a, const test::ReadLink& b) {
    return std::tie(a.address, a.text) < std::tie(b.address, b.text);
  };
  std::sort(page.links.begin(), page.links.end(), byAddress);
  std::sort(page.images.begin(), page.images.end(), byAddress);
}

// What the rendering shows against what the page shows. In any order: a list item's own lists
// come below its text, wherever the page had them.
void expectReadsAsThePage(std::string_view html, const std::string& markdown, Comparing comparing) {
  SCOPED_TRACE("markdown:\n" + markdown);
  test::ReadPage page = test::readHtml(html);
  const std::string rendered = test::commonMarkHtml(markdown);
  test::ReadPage read = test::readHtml(rendered);
  if (comparing == Comparing::inAnyOrder) {
    sortForAnyOrder(page);
    sortForAnyOrder(read);
  }
  SCOPED_TRACE("rendered:\n" + rendered);
  for (const std::string& element : read.elements)
    EXPECT_TRUE(test::commonMarkElements().count(element)) << "raw HTML got through: <" << element << ">";
  EXPECT_TRUE(read.text == page.text) << whereTheyPart(read.text, page.text);
  EXPECT_EQ(read.links, page.links);
  EXPECT_EQ(read.images, page.images);
  if (comparing == Comparing::inOrderWithMarks) EXPECT_EQ(emphasizedText(read.emphasized), emphasizedText(page.emphasized));
}

struct ReadingCase {
  const char* name;
  const char* html;
  bool marksSurvive = true;
};

std::ostream& operator<<(std::ostream& os, const ReadingCase& c) { return os << c.name; }

class HtmlToMarkdownReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(HtmlToMarkdownReading, ReadsAsThePage) {
  const ReadingCase& c = GetParam();
  expectReadsAsThePage(c.html, HtmlToMarkdown::convert(c.html), c.marksSurvive ? Comparing::inOrderWithMarks : Comparing::inOrder);
}

constexpr ReadingCase kReadingCases[] = {
    {"StrongBeforeFullWidthColon", "<p><strong>注意：</strong>请重启。</p>"},
    {"StrongAroundChineseQuotes", "<p>这是<strong>“重点”</strong>内容，<em>《书名》</em>也是。</p>"},
    {"StrongEndingInBlankAndColon", "<p><strong>Note: </strong>restart</p>"},
    {"MarksInsideWords", "<p>un<em>believ</em>able 重<b>要</b>的 a<strong>b</strong><em>c</em>d</p>"},
    {"NestedMarks", "<p><strong>a <em>b</em></strong> <em><strong>c</strong> d</em> 说<strong><em>“好”</em></strong>吧</p>"},
    {"AdjacentMarks", "<p><b>a</b><b>b</b> <i>c</i><i>d</i> <b>e</b><i>f</i></p>"},
    {"MarkAroundALinkInChinese", "<p>这是<strong><a href=\"https://e.example/x\">链接</a></strong>内容</p>", false},
    {"MarkAroundCodeNextToWords", "<p>用<b><code>npm</code></b>装 and <b><code>x</code></b> then</p>", false},
    {"MarksAcrossABlankLine", "<p><strong>a<br><br>b</strong> <em>c<br> <br>d</em></p>"},
    {"QuoteOfInlineContent", "<blockquote>Quoted <a href=\"https://e.example/s\">source</a> here</blockquote>"},
    {"CaptionWithACredit", "<figure><img src=\"i.png\" alt=\"A\"><figcaption>Photo: <a href=\"u\">Ann</a></figcaption></figure>"},
    {"TopLevelInlineRun", "<strong>bold</strong> and <a href=\"u\">link</a><p>p</p>tail <em>end</em>"},
    {"TextThatLooksLikeMarkdown",
     "<p>__init__ 4*5 and 3*2 snake_case [x](y) `z` ~~s~~ &lt;b&gt; &amp;amp; a\\b \\*</p>"
     "<p>1984. A novel</p><p>- no</p><p>+ no</p><p># no</p><p>&gt; no</p><p>a<br>===<br>---<br>***<br>1) x</p>"},
    {"ItemTextLikeMarkers", "<ul><li># x</li><li>1. y</li><li>&gt; z</li><li>- w</li></ul>"},
    {"LinkAddresses",
     "<p><a href=\"https://e.example/a b\">space</a> <a href=\"https://e.example/a)\">paren</a> "
     "<a href=\"https://e.example/a(b)\">balanced</a> <a href=\"/x?a=1&amp;b=2\">query</a> "
     "<a href=\"https://e.example/&lt;x&gt;\">angle</a> <a href=\"a\\b\">back</a> <a href=\"/&amp;amp;\">entity</a></p>"},
    {"LinkTextWithBrackets", "<p><a href=\"u\">a]b[c</a> <a href=\"v\"><img src=\"i.png\" alt=\"]\"></a></p>"},
    {"ScriptAddresses",
     "<p><a href=\"javascript:alert(1)\">a</a> <a href=\" JaVa&#9;Script:x\">b</a> <a href=\"vbscript:x\">c</a> "
     "<a href=\"data:text/html,&lt;script&gt;\">d</a> <img src=\"javascript:x\" alt=\"e\"></p>"},
    {"CodeSpans", "<p><code>a`b</code> <code>`x`</code> <code> y </code> <code>&lt;img src=x onerror=y()&gt;</code></p>"},
    {"CodeBlocks",
     "<pre>x\n```\ny</pre><pre>x&#13;```&#13;&lt;img src=x onerror=alert(1)&gt;</pre>"
     "<blockquote><pre>a\n\n````\n&lt;b&gt;</pre></blockquote>"},
    {"HeadingsWithHashes", "<h2>Issue #</h2><h3>C#</h3><h4>##</h4><h2>a<br>- b</h2>"},
    {"RawHtmlInText", "<p>&lt;script&gt;alert(1)&lt;/script&gt; &lt;!-- c --&gt; &lt;https://e.example&gt;</p>"},
};
INSTANTIATE_TEST_SUITE_P(Fragments, HtmlToMarkdownReading, ::testing::ValuesIn(kReadingCases),
                         [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

// The converter takes HTML from anywhere: the injection payloads, not even cleaned first, come out
// as notes a renderer shows as text.
TEST(HtmlToMarkdownReadingPayloads, NoPayloadGetsRawHtmlOrAScriptAddressThrough) {
  const auto path = test::corpusDir() / "xss" / "payloads.json";
  std::error_code error;
  LS_REQUIRE_CORPUS_FILE(std::filesystem::exists(path, error), "injection payloads at " + path.string());
  for (const auto& entry : nlohmann::json::parse(test::fileBytes(path))) {
    const std::string payload = entry.at("payload").get<std::string>();
    SCOPED_TRACE(payload);
    const std::string markdown = HtmlToMarkdown::convert(payload);
    const std::string rendered = test::commonMarkHtml(markdown);
    const test::ReadPage read = test::readHtml(rendered);
    for (const std::string& element : read.elements)
      EXPECT_TRUE(test::commonMarkElements().count(element)) << "<" << element << "> in\n" << markdown;
    const auto document = html::Document::parse(rendered);
    for (const html::Element* element : document->body()->select("a, img")) {
      EXPECT_FALSE(MarkdownText::isDangerousAddress(element->attr("href"), false)) << markdown;
      EXPECT_FALSE(MarkdownText::isDangerousAddress(element->attr("src"), true)) << markdown;
    }
  }
}

// Every corpus page as the app stores it (cleaned), converted and rendered, reads as the page.
TEST(HtmlToMarkdownReadingCorpus, EveryPageReadsAsItsCleanedHtml) {
  const auto pages = test::corpusPages();
  LS_REQUIRE_CORPUS_FILE(!pages.empty(), "web pages in " + (test::corpusDir() / "web-pages").string());
  struct Outcome {
    std::string cleaned;
    std::string markdown;
  };
  std::vector<Outcome> outcomes(pages.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pages.size(); i = next++) {
      outcomes[i].cleaned = HtmlSanitizer::sanitize(test::fileBytes(pages[i]), "https://example.org/articles/page.html");
      outcomes[i].markdown = HtmlToMarkdown::convert(outcomes[i].cleaned);
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned i = 1; i < std::clamp(std::thread::hardware_concurrency(), 1u, 4u); ++i) pool.emplace_back(work);
  work();
  pool.clear();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].filename().string());
    expectReadsAsThePage(outcomes[i].cleaned, outcomes[i].markdown, Comparing::inAnyOrder);
  }
}

}  // namespace
}  // namespace ls
