/*
 * Checks how text is read out of elements, text nodes and selections, and how white space is
 * folded on the way. The table compares an element's full text with its own text, which leaves out
 * what its child elements hold. The tests after it cover the raw and folded forms of one text
 * node, the joining of several elements and the whitespace helpers by themselves.
 */
#include <gtest/gtest.h>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/text_content.h"
#include "tests/core/html/html_test_util.h"

namespace ls::html {
namespace {

using testing::fragment;

struct TextCase {
  const char* html;  // the text of the first element of the body is read
  const char* text;
  const char* ownText;
};

class ElementText : public ::testing::TestWithParam<TextCase> {};

// Only the first element of the body is read, so a case must keep all its markup inside one
// element.
TEST_P(ElementText, NormalisesAsJsoupDoes) {
  const TextCase& c = GetParam();
  auto document = fragment(c.html);
  const Element* element = document->body()->firstElementChild();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(), c.text);
  EXPECT_EQ(element->ownText(), c.ownText);
}

// A block puts a space before itself but none after: x<p>a</p>y gives "x ay". An unknown element
// such as mp-card is no block, hence "cd". Inside pre, blanks and line feeds are kept apart from
// those at the ends, but only near it: text in pre > code keeps them, text in pre > b > i is
// folded.
INSTANTIATE_TEST_SUITE_P(Cases, ElementText, ::testing::Values(
    TextCase{"<p>  Hello   <b>there</b>\n now </p>", "Hello there now", "Hello now"},
    TextCase{"<p>a<b> </b> b</p>", "a b", "a b"},
    TextCase{"<p>&nbsp;a&nbsp;&nbsp;b\t\f\r\nc&nbsp;</p>", "a b c", "a b c"},
    TextCase{"<p>a<br>b<br> c</p>", "a b c", "a b c"},
    TextCase{"<div><p>a</p><p>b</p></div>", "a b", ""},
    TextCase{"<div>x<p>a</p>y</div>", "x ay", "xy"},
    TextCase{"<div><span>a</span><span>b</span></div>", "ab", ""},
    TextCase{"<div>a<section>b</section><figure>c</figure><mp-card>d</mp-card></div>", "a b cd", "a"},
    TextCase{"<pre>\n  line 1\n    line 2  \n</pre>", "line 1\n    line 2", "line 1\n    line 2"},
    TextCase{"<pre><code>x  =\n  1</code></pre>", "x  =\n  1", ""},
    TextCase{"<pre><b><i>a  \n b</i></b></pre>", "a b", ""},
    TextCase{"<textarea>  a  b </textarea>", "a  b", "a  b"},
    TextCase{"<p>a<script>var x = 1;</script><!-- c -->b</p>", "a b", "ab"},
    TextCase{"<p>a<!-- c -->b</p>", "ab", "ab"},
    TextCase{"<p>中文\u3000</p>", "中文", "中文"},
    TextCase{"<p>\u2003 a \u2003</p>", "a", "a"},
    TextCase{"<p></p>", "", ""}));

TEST(ElementText, ReadsTextNodesAndSelections) {
  auto document = fragment("<p>  a \n\t b  </p><p>c</p><p></p><p>d</p>");
  const Element* p = document->body()->firstElementChild();
  // A text node folds each run of white space to one space but keeps those at its ends, while an
  // element's text is trimmed as well.
  EXPECT_EQ(p->firstChild()->asText()->text(), " a b ");
  EXPECT_EQ(p->firstChild()->asText()->wholeText(), "  a \n\t b  ");
  EXPECT_EQ(p->wholeText(), "  a \n\t b  ");
  // An empty text still gets its separator, as in jsoup.
  EXPECT_EQ(joinedText(document->select("p")), "a b c  d");
  // No-break spaces fold like ordinary ones, and the leading one stays as a space because this
  // helper does not trim. The two bytes of é pass through whole.
  EXPECT_EQ(normaliseWhitespace("\xC2\xA0x\xC2\xA0\xC2\xA0y \xC3\xA9"), " x y \xC3\xA9");
  EXPECT_EQ(trimWhitespace("\xC2\xA0\xE3\x80\x80 x \xE2\x80\xAF\n"), "x");
  EXPECT_EQ(trimWhitespace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // a zero-width space is no white space
}

// A no-break space does not count as blank here, although folding turns it into an ordinary space.
TEST(ElementText, BlankTextNodes) {
  auto document = fragment("<p> \n\t</p><p>\xC2\xA0</p>");
  EXPECT_TRUE(document->body()->firstElementChild()->firstChild()->asText()->isBlank());
  EXPECT_FALSE(document->body()->lastElementChild()->firstChild()->asText()->isBlank());
}

}  // namespace
}  // namespace ls::html
