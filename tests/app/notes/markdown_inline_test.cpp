/*
 * Checks how MarkdownInline turns one run of inline Markdown into the small HTML subset used for
 * rich text. richText gives an empty optional for text that is not valid UTF-8, while
 * richTextOrPlain still yields something to show. The cases cover styling, escaping, links,
 * whitespace and very long inputs full of unmatched markers.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/ui/markdown_inline.h"

namespace ls {
namespace {

TEST(MarkdownInline, StylesInlineSyntaxAndEscapesTheRest) {
  struct Case {
    const char* markdown;
    const char* rich;
  };
  // Markers that do not form a pair stay as typed, while HTML characters from the input are
  // escaped. In the first link case the & of the address becomes &amp; inside href, and a space in
  // a bracketed address becomes %20.
  const Case cases[] = {
      {"**粗体** 与 *斜体*", "<b>粗体</b> 与 <i>斜体</i>"},
      {"__strong__ and _em_", "<b>strong</b> and <i>em</i>"},
      {"***both***", "<b><i>both</i></b>"},
      {"*a **b** c*", "<i>a <b>b</b> c</i>"},
      {"~~gone~~ ~one~", "<s>gone</s> ~one~"},
      {"`a*b*c` and ``x ` y``", "<code>a*b*c</code> and <code>x ` y</code>"},
      {"snake_case_name stays", "snake_case_name stays"},
      {"2 * 3 * 4", "2 * 3 * 4"},
      {"** not bold **", "** not bold **"},
      {"\\*literal\\*", "*literal*"},
      {"<b>tag</b> & \"q\"", "&lt;b&gt;tag&lt;/b&gt; &amp; &quot;q&quot;"},
      // Block syntax is never read here.
      {"# not a heading", "# not a heading"},
      {"- not an item", "- not an item"},
      // Only http and https keep their link; other schemes show the label alone.
      {"[站点](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">站点</a>"},
      {"[**bold** link](http://a.example/x \"title\")", "<a href=\"http://a.example/x\"><b>bold</b> link</a>"},
      {"[x](javascript:alert(1))", "x"},
      {"[x](file:///etc/passwd)", "x"},
      {"[x](larkspan://open)", "x"},
      {"[x](<https://a.example/with space>)", "<a href=\"https://a.example/with%20space\">x</a>"},
      {"[unfinished](https://a.example", "[unfinished](https://a.example"},
      {"[[a]](https://a.example)", "<a href=\"https://a.example\">[a]</a>"},
      {"![alt text](https://a.example/p.png)", "alt text"},
      {"<https://a.example/x>", "<a href=\"https://a.example/x\">https://a.example/x</a>"},
      {"<mailto:a@b.c>", "&lt;mailto:a@b.c&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownInline::richText(c.markdown), c.rich) << c.markdown;
}

TEST(MarkdownInline, WhitespaceIsKeptOnlyWhenAsked) {
  // The newline becomes a line break. Of the two spaces the first stays ordinary and the second
  // becomes &nbsp;, since HTML would otherwise collapse them into one; a leading space is kept the
  // same way.
  EXPECT_EQ(MarkdownInline::richText("a\nb  c"), "a<br/>b &nbsp;c");
  EXPECT_EQ(MarkdownInline::richText(" lead"), "&nbsp;lead");
  // With false, the newline turns into a plain space and the double space passes through for HTML
  // to collapse.
  EXPECT_EQ(MarkdownInline::richText("a\nb  c", false), "a b  c");
}

TEST(MarkdownInline, InvalidTextFallsBackToPlainText) {
  // The byte 0xFF never occurs in valid UTF-8, so this one byte makes the whole string invalid.
  const std::string bad = "**a** \xff <x>";
  EXPECT_EQ(MarkdownInline::richText(bad), std::nullopt);
  // The fallback reads no Markdown, so the asterisks stay. The bad byte becomes U+FFFD, written
  // here as its three UTF-8 bytes, and the angle brackets are still escaped.
  EXPECT_EQ(MarkdownInline::richTextOrPlain(bad), "**a** \xEF\xBF\xBD &lt;x&gt;");
}

TEST(MarkdownInline, HostileInputStaysCheap) {
  // Openers without closers, deep nesting and unfinished links: each is bounded, so the whole
  // text renders in one pass-like sweep instead of one rescan per opener.
  std::string text;
  // Eight characters repeated 20000 times make 160000 bytes of input.
  for (int i = 0; i < 20000; ++i) text += "*_~~[`<(";
  const auto rich = MarkdownInline::richText(text);
  ASSERT_TRUE(rich.has_value());
  // Each < from the input grows to the four characters of &lt;, so the output has to be longer
  // than the input.
  EXPECT_GT(rich->size(), text.size());
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "*a **";
  EXPECT_TRUE(MarkdownInline::richText(nested).has_value());
}

}  // namespace
}  // namespace ls
