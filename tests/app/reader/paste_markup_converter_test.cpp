/*
 * Checks how pasted text becomes the HTML that an import takes. Input goes through one entry
 * point, which cuts out a marked clipboard fragment, keeps text that already holds tags, and
 * otherwise reads the text as Markdown and escapes it. Block rendering is also called directly for
 * values that parsing would hardly produce.
 */
#include <gtest/gtest.h>

#include "app/services/paste_markup_converter.h"
#include "core/fs/files.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. A
// missing file is therefore recorded under its name and the test goes on with an empty string.
std::string fixture(const char* name) {
  auto bytes = ls::fs::readFile(test::fixturesDir() / "reader" / name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or("");
}

TEST(PasteMarkupConverter, ClipboardPayloads) {
  // The clipboard's HTML format on Windows: only the marked fragment is the pasted content.
  EXPECT_EQ(PasteMarkupConverter::htmlForImport(fixture("windows_cf_html.txt")),
            "<h2 style=\"color: rgb(36, 41, 47);\">Why local-first</h2><p style=\"margin: 0px;\">Your data stays "
            "<strong>on your machine</strong> &amp; syncs later.</p>");
  // text/html on Linux has no markers: the whole trimmed text is HTML as it stands.
  std::string linux = fixture("linux_text_html.html");
  // Blank space is added around the fixture to prove that it is trimmed and that nothing else
  // changes.
  EXPECT_EQ(PasteMarkupConverter::htmlForImport("\n  " + linux + "\n"), linux);
  EXPECT_EQ(PasteMarkupConverter::htmlForImport(fixture("plain_text_zh.txt")),
            "<p>纯文本的一段话，含有 &amp; 符号与 1 &lt; 2 的比较。 第二行紧跟着。</p>\n<p>另起一段。</p>");
}

TEST(PasteMarkupConverter, MarkdownFromAnEditor) {
  std::string html = PasteMarkupConverter::htmlForImport(fixture("editor_markdown.md"));
  // One entry for each block in document order. The last table row has a single cell and stays
  // that short, and the javascript link remains literal text.
  const char* expected[] = {
      "<h1>读书笔记</h1>",
      "<p>这是一段 <strong>重点</strong> 与 <em>强调</em>，还有 <code>code</code> 和 <a href=\"https://example.com/a?b=1\">链接</a>。</p>",
      "<blockquote><p>引用第一行<br>引用第二行</p></blockquote>",
      "<ul><li>第一项</li><li>第二项</li></ul>",
      "<ol><li>步骤一</li><li>步骤二</li></ol>",
      "<pre><code>if a &lt; b &amp;&amp; c &gt; d { return &quot;x&quot; }</code></pre>",
      "<table><tr><th>名称</th><th>数量</th></tr><tr><td>苹果</td><td>3</td></tr><tr><td>梨</td></tr></table>",
      "<hr>",
      "<p>不安全的 [链接](javascript:alert(1)) 与 &lt;不是标签 &amp; 符号。</p>",
  };
  std::string joined;
  // Blocks are joined by a single newline with none before the first, matching the converter's
  // output exactly.
  for (const char* block : expected) joined += std::string(joined.empty() ? "" : "\n") + block;
  EXPECT_EQ(html, joined);
}

TEST(PasteMarkupConverter, FragmentMarkersAndTagDetection) {
  struct Case {
    const char* input;
    const char* output;
  };
  // The markers match in any letter case, but a missing end marker or a blank fragment makes the
  // whole input count. A lone "<" as in "a < b" is not taken for a tag, whereas "<br/>" makes the
  // text HTML. Underscores inside a word are no emphasis, and the ftp address does not become a
  // link.
  const Case cases[] = {
      {"   \n\t ", ""},
      {"<html><!--startfragment--> <p>a</p> <!--ENDFRAGMENT--></html>", "<p>a</p>"},
      {"<html><!--StartFragment--><p>a</p></html>", "<html><!--StartFragment--><p>a</p></html>"},
      {"<div><!--StartFragment-->  <!--EndFragment--></div>", "<div><!--StartFragment-->  <!--EndFragment--></div>"},
      {"Tom & Jerry", "<p>Tom &amp; Jerry</p>"},
      {"a < b", "<p>a &lt; b</p>"},
      {"line<br/>next", "line<br/>next"},
      {"**bold** and __strong__", "<p><strong>bold</strong> and <strong>strong</strong></p>"},
      {"snake_case_name stays", "<p>snake_case_name stays</p>"},
      {"[site](http://a.example/x)", "<p><a href=\"http://a.example/x\">site</a></p>"},
      {"[x](ftp://a.example)", "<p>[x](ftp://a.example)</p>"},
      {"`a*b*c`", "<p><code>a<em>b</em>c</code></p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(PasteMarkupConverter::htmlForImport(c.input), c.output) << c.input;
}

TEST(PasteMarkupConverter, BlocksClampHeadingLevelsAndKeepShortRows) {
  MarkdownBlock heading;
  heading.kind = MarkdownBlock::Kind::heading;
  // Levels are clamped to the range HTML has: 9 becomes h6, and 0 below becomes h1.
  heading.level = 9;
  heading.text = "Deep";
  EXPECT_EQ(PasteMarkupConverter::html(heading), "<h6>Deep</h6>");
  heading.level = 0;
  EXPECT_EQ(PasteMarkupConverter::html(heading), "<h1>Deep</h1>");
  MarkdownBlock table;
  table.kind = MarkdownBlock::Kind::table;
  table.lines = {"a", "b", "c"};
  // One cell under three headers: the row is written as it is, without padding cells.
  table.rows = {{"1"}};
  EXPECT_EQ(PasteMarkupConverter::html(table), "<table><tr><th>a</th><th>b</th><th>c</th></tr><tr><td>1</td></tr></table>");
}

}  // namespace
}  // namespace ls
