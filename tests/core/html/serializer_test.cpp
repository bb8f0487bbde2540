/*
 * Checks the HTML written for parsed trees and for nodes built by hand. The table parses a
 * fragment, writes the body's content, then parses and writes that again, so each expected output
 * must also be stable. The tests after it build what a parser would not produce, such as script
 * text holding its own end tag, and check that the output cannot be read back as different markup.
 * The last one calls the escaping helpers directly.
 */
#include "core/html/serializer.h"

#include <gtest/gtest.h>

#include "core/html/document.h"
#include "core/html/element.h"
#include "tests/core/html/html_test_util.h"

namespace ls::html {
namespace {

using testing::fragment;

struct RoundTrip {
  const char* input;
  const char* output;  // the body's inner HTML
};

class Serialise : public ::testing::TestWithParam<RoundTrip> {};

// The second pass catches output that looks right but reads back differently, for instance an
// entity escaped twice or a line feed lost at the start of a pre.
TEST_P(Serialise, WritesTheBodyAsJsoupWithoutPrettyPrinting) {
  const RoundTrip& c = GetParam();
  auto document = fragment(c.input);
  const std::string once = document->body()->html();
  EXPECT_EQ(once, c.output);
  // Writing what was read back gives the same text again.
  EXPECT_EQ(fragment(once)->body()->html(), once);
}

// A boolean attribute loses its value when that is empty or its own name in any case:
// checked=CHECKED becomes checked, but selected=no stays. Other attributes keep an empty value, as
// data-ls-citation="" does. Content of script, style and xmp is written raw, that of textarea
// escaped. The literal after \xA0 is split because the d would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(Cases, Serialise, ::testing::Values(
    RoundTrip{"<p class=a>x &amp; y &lt; z &gt; w \"q\" 'r'</p>", R"(<p class="a">x &amp; y &lt; z &gt; w "q" 'r'</p>)"},
    RoundTrip{"a&nbsp;b&#160;c\xC2\xA0" "d", "a&nbsp;b&nbsp;c&nbsp;d"},
    RoundTrip{"<a title='a\"b&amp;c<d>e&nbsp;f' href=\"x'y\">t</a>",
              R"(<a title="a&quot;b&amp;c&lt;d&gt;e&nbsp;f" href="x'y">t</a>)"},
    RoundTrip{"<img src=x><br/><hr><input type=text><wbr>", R"(<img src="x"><br><hr><input type="text"><wbr>)"},
    RoundTrip{"<input disabled><details open=\"\"><summary>s</summary></details><input checked=CHECKED><option selected=no>",
              R"(<input disabled><details open><summary>s</summary></details><input checked><option selected="no"></option>)"},
    RoundTrip{"<a data-ls-citation>c</a><p hidden=hidden>h</p>", R"(<a data-ls-citation="">c</a><p hidden>h</p>)"},
    RoundTrip{"<script>if (a < b && c > d) { x = \"&amp;\"; }</script>", "<script>if (a < b && c > d) { x = \"&amp;\"; }</script>"},
    RoundTrip{"<style>p > a { content: \"&\" }</style>", "<style>p > a { content: \"&\" }</style>"},
    RoundTrip{"<textarea><b>&amp;</b></textarea>", "<textarea>&lt;b&gt;&amp;&lt;/b&gt;</textarea>"},
    RoundTrip{"<xmp><b>&amp;</b></xmp>", "<xmp><b>&amp;</b></xmp>"},
    RoundTrip{"<!-- a -- b --><p>x</p><!---->", "<!-- a -- b --><p>x</p><!---->"},
    // The parser eats the first line feed after <pre>, so a blank first line is written twice.
    RoundTrip{"<pre>\n\ncode</pre><pre>\nplain</pre>", "<pre>\n\ncode</pre><pre>plain</pre>"},
    RoundTrip{"<table><tr><td>1</td></tr></table>", "<table><tbody><tr><td>1</td></tr></tbody></table>"},
    RoundTrip{"<p>中文 \xF0\x9F\x98\x80</p>", "<p>中文 \xF0\x9F\x98\x80</p>"},
    RoundTrip{"<p \"onx=1>t</p>", R"(<p _onx="1">t</p>)"},
    RoundTrip{"<svg xmlns:xlink=x><use xlink:href=#a href=#b xml:lang=en></svg>",
              R"(<svg xmlns:xlink="x"><use xlink:href="#a" href="#b" xml:lang="en"></use></svg>)"}));

TEST(Serialise, EscapesDataOutsideItsRawTextElement) {
  auto document = fragment("<div><script>a<b && \"c\"</script></div>");
  Element* div = document->body()->firstElementChild();
  // Unwrapping removes the script element but leaves its data in the div, where a raw < would be
  // read as markup, so it now has to be escaped.
  ASSERT_TRUE(div->selectFirst("script")->unwrap());
  EXPECT_EQ(div->html(), "a&lt;b &amp;&amp; \"c\"");
}

// Once the text holds an end tag of its own element, in any case, all of it is escaped and not
// just that tag, as the img in the first example shows.
TEST(Serialise, RawTextThatWouldEndItsElementIsEscaped) {
  auto document = fragment("");
  Element* script = document->createElement("script");
  script->setText("x = '</SCRIPT><img src=x onerror=alert(1)>';");
  EXPECT_EQ(script->outerHtml(), "<script>x = '&lt;/SCRIPT&gt;&lt;img src=x onerror=alert(1)&gt;';</script>");
  Element* style = document->createElement("style");
  // The end tag is cut in two, and neither piece looks like one alone. The check therefore has to
  // take the joined text into account.
  style->appendText("a{}</sty");
  style->appendText("le><b>");
  EXPECT_EQ(style->outerHtml(), "<style>a{}&lt;/sty" "le&gt;&lt;b&gt;</style>");
  // Only an end tag ends it: the name must be followed by white space, "/" or ">".
  script->setText("ok < </scripts </script");
  EXPECT_EQ(script->outerHtml(), "<script>ok < </scripts </script</script>");
  script->setText("</script\t");
  EXPECT_EQ(script->outerHtml(), "<script>&lt;/script\t</script>");
}

// A space goes before the > of --> and --!>, and before a > or -> at the very start, since a
// parser would end the comment at any of these.
TEST(Serialise, CommentsThatWouldCloseEarlyAreBrokenUp) {
  auto document = fragment("");
  EXPECT_EQ(document->createComment("a-->b--!>c")->outerHtml(), "<!--a-- >b-- !>c-->");
  EXPECT_EQ(document->createComment(">x")->outerHtml(), "<!-- >x-->");
  EXPECT_EQ(document->createComment("->x")->outerHtml(), "<!-- ->x-->");
  Element* style = document->createElement("style");
  // Inside style a comment is only raw text to the parser, so </style> would end the element
  // there. Escaping its < is enough, and the img after it can stay as it is.
  style->appendChild(document->createComment("</style><img>"));
  EXPECT_EQ(style->outerHtml(), "<style><!--&lt;/style><img>--></style>");
}

TEST(Serialise, RepairsAttributeNamesAndWritesDoctypes) {
  auto document = Document::parse("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><p>x");
  // The doctype takes 90 characters and the <html> tag 6, so the comparison covers the whole
  // doctype and shows that nothing stands between the two.
  EXPECT_EQ(document->html().substr(0, 96),
            R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd"><html>)");
  Element* p = document->selectFirst("p");
  // The slash, the equals sign and the space would each end or split the name when read back, so
  // each is written as an underscore.
  p->setAttr("a/b=c d", "1");
  EXPECT_EQ(p->outerHtml(), R"(<p a_b_c_d="1">x</p>)");
}

TEST(Serialise, EscapeHelpers) {
  std::string out;
  appendEscapedText("<a href=\"x\">&\xC2\xA0</a>", out);
  EXPECT_EQ(out, "&lt;a href=\"x\"&gt;&amp;&nbsp;&lt;/a&gt;");
  // The helpers append to the string they are given, so it has to be emptied between the two
  // checks.
  out.clear();
  // The last byte is the first half of a no-break space with nothing after it. It must be copied
  // as it is, without reading beyond the end.
  appendEscapedAttributeValue("\"<&>'\xC2", out);
  EXPECT_EQ(out, "&quot;&lt;&amp;&gt;'\xC2");
}

}  // namespace
}  // namespace ls::html
