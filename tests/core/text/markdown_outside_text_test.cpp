// Outside text made safe for a Markdown note: no raw HTML outside code, no fence left open, and no
// fence a renderer could see where the text has none.
#include "core/text/markdown_outside_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/commonmark_reading.h"

namespace ls {
namespace {

TEST(MarkdownOutsideTextTest, EscapesWhatCouldOpenHtmlOutsideCode) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"a tag and its end", "<script>x()</script>", "\\<script>x()\\</script>"},
      {"an attribute handler", "a <img src=x onerror=y()> b", "a \\<img src=x onerror=y()> b"},
      {"a comment, a declaration, an instruction", "<!-- c --> <!DOCTYPE x> <?php ?>", "\\<!-- c --> \\<!DOCTYPE x> \\<?php ?>"},
      {"an autolink", "<https://e.example>", "\\<https://e.example>"},
      {"a trailing one may open a tag with what follows", "a<", "a\\<"},
      {"comparisons stay as written", "1 < 2, a <= b, <3", "1 < 2, a <= b, <3"},
      {"an escape stays one", "\\<b> and \\\\<b>", "\\<b> and \\\\\\<b>"},
      {"code in a fence stays code", "```html\n<b>x</b>\n```\n<b>", "```html\n<b>x</b>\n```\n\\<b>"},
      {"a tilde fence", "~~~~\n<b>\n~~~~~\n<i>", "~~~~\n<b>\n~~~~~\n\\<i>"},
      {"a closing line may be indented up to three spaces", "```\n<b>\n   ```\n<i>", "```\n<b>\n   ```\n\\<i>"},
      {"a longer closing run closes, a shorter one does not", "````\n```\n<b>\n`````\n<i>",
       "````\n```\n<b>\n`````\n\\<i>"},
      {"an open fence is closed", "```js\nlet a = <b>", "```js\nlet a = <b>\n```"},
      {"a backtick fence's info holds no backtick", "``` a`b\n<i>", "\\``` a`b\n\\<i>"},
      {"an indented fence is not one the text uses", "- ```\n  <b>\n  ```\n<i>", "- \\```\n  \\<b>\n  \\```\n\\<i>"},
      {"neither is one past a blank", " ```\n<b>\n```\n<i>\n```", " \\```\n\\<b>\n```\n<i>\n```"},
      {"nor a run within a line", "a ~~~ b ```` c", "a \\~~~ b \\```` c"},
      {"short runs are inline code and strikes", "`<b>` ~~x~~", "`\\<b>` ~~x~~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkdownOutsideText::escaped(c.in), c.out) << c.name;
    EXPECT_EQ(MarkdownOutsideText::escaped(c.out), c.out) << c.name << ": escaping twice changes it";
  }
}

TEST(MarkdownOutsideTextTest, WithinALineTheFirstLineOpensNoFence) {
  EXPECT_EQ(MarkdownOutsideText::escaped("```\n<b>\n```", false), "\\```\n\\<b>\n\\```");
  EXPECT_EQ(MarkdownOutsideText::escaped("```\n<b>\n```", true), "```\n<b>\n```");
}

// Fences open up to three spaces in, as renderers read them: a closed one gets no closing line
// that would open a new block over the rest of the note.
TEST(MarkdownOutsideTextTest, ClosingFencesChangesNothingElse) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a <b>\n```\ncode", "a <b>\n```\ncode\n```"},
      {"a\n~~~\n~~~\n<b>", "a\n~~~\n~~~\n<b>"},
      {"", ""},
      {" ```\ncode\n```\nrest", " ```\ncode\n```\nrest"},
      {"   ~~~~\ncode\n  ~~~~~", "   ~~~~\ncode\n  ~~~~~"},
      {"  ```py\ncode", "  ```py\ncode\n```"},
      {"    ```\nindented code, no fence", "    ```\nindented code, no fence"},
      {" ```a`b\ncode", " ```a`b\ncode"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownOutsideText::withFencesClosed(c.in), c.out) << c.in;
}

// A lone CR and CR LF end lines for every renderer, so they do for the escaper: a fence closed
// by a line ending in CR is closed, and what follows it is escaped.
TEST(MarkdownOutsideTextTest, EveryLineEndingEndsALine) {
  EXPECT_EQ(MarkdownOutsideText::escaped("~~~\n~~~\r<script>x()</script>"), "~~~\n~~~\n\\<script>x()\\</script>");
  EXPECT_EQ(MarkdownOutsideText::escaped("a\r\n```\r\n<b>\r```\r<i>"), "a\n```\n<b>\n```\n\\<i>");
  EXPECT_EQ(MarkdownOutsideText::withFencesClosed("```\rcode"), "```\ncode\n```");
}

// No link or link definition in outside text leads to script; others stay links.
TEST(MarkdownOutsideTextTest, LinksThatRunScriptAreText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"[x](javascript:alert(1))", "[x]\\(javascript:alert(1))"},
      {"[x]( VBScript:y)", "[x]\\( VBScript:y)"},
      {"![i](data:text/html,z)", "![i]\\(data:text/html,z)"},
      {"[x](<javascript:y>)", "[x]\\(\\<javascript:y>)"},
      {"[x](&#106;avascript:y) [x](java\\script:y)", "[x]\\(&#106;avascript:y) [x]\\(java\\script:y)"},
      {"x]] [rel](javascript:alert(1)) [[y", "x]] [rel]\\(javascript:alert(1)) [[y"},
      {"[a]: javascript:alert(1)\n[a]", "[a]\\: javascript:alert(1)\n[a]"},
      {"[ok](https://e.example/a) [r](/x)", "[ok](https://e.example/a) [r](/x)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkdownOutsideText::escaped(c.in), c.out) << c.in;
    EXPECT_EQ(MarkdownOutsideText::escaped(c.out), c.out) << c.in << ": escaping twice changes it";
    // What CommonMark's renderer makes of it links nowhere that runs script.
    const std::string rendered = test::commonMarkHtml(MarkdownOutsideText::escaped(c.in));
    for (const std::string attribute : {"href=\"", "src=\""}) {
      for (std::size_t at = rendered.find(attribute); at != std::string::npos; at = rendered.find(attribute, at + 1)) {
        const std::size_t start = at + attribute.size();
        const std::string value = rendered.substr(start, rendered.find('"', start) - start);
        EXPECT_FALSE(MarkdownText::isDangerousDestination(value, false)) << c.in << " renders " << rendered;
      }
    }
  }
}

}  // namespace
}  // namespace ls
