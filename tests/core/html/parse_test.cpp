#include <gtest/gtest.h>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "tests/core/html/html_test_util.h"

namespace ls::html {
namespace {

using testing::describe;
using testing::fragment;
using testing::isValidUtf8;

TEST(Parse, BuildsAWholeDocument) {
  auto document = Document::parse("<!DOCTYPE html><TITLE> A \n title </TITLE><P CLASS=x>one<p>two");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->title(), "A title");
  EXPECT_EQ(document->head()->html(), "<title> A \n title </title>");
  EXPECT_EQ(document->body()->html(), R"(<p class="x">one</p><p>two</p>)");
  EXPECT_EQ(document->html(), "<!doctype html><html><head><title> A \n title </title></head>"
                              "<body><p class=\"x\">one</p><p>two</p></body></html>");
  EXPECT_TRUE(document->firstChild()->isDoctype());
}

TEST(Parse, WrapsInputTheWayTheCleanersDo) {
  auto document = Document::parse("<main><p>x</p></main>");
  Element* main = Selector("main").selectFirst(*document);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->html(), "<p>x</p>");
  // A stray end tag in the input closes the wrapper early, as in any HTML5 parser.
  document = Document::parse("<main>a</main>b</main>");
  EXPECT_EQ(document->selectFirst("main")->html(), "a");
}

TEST(Parse, KeepsUnknownElementsNamesAndForeignContentLowerCased) {
  auto document = fragment(R"(<MP-Common-Article Data-URL="u">x</MP-Common-Article><svg viewBox="0 0 1 1"><foreignObject></foreignObject></svg>)");
  EXPECT_EQ(document->body()->html(),
            R"(<mp-common-article data-url="u">x</mp-common-article><svg viewbox="0 0 1 1"><foreignobject></foreignobject></svg>)");
}

TEST(Parse, KeepsScriptAndStyleAsDataAndTemplateContentAsChildren) {
  auto document = fragment("<p>a<script>x<y</script><style>p>b{}</style>b</p><template><i>t</i></template><!--c-->");
  Element* p = document->body()->firstElementChild();
  EXPECT_TRUE(p->selectFirst("script")->firstChild()->isData());
  EXPECT_TRUE(p->selectFirst("style")->firstChild()->isData());
  // script and style are block elements to jsoup's text, hence the space.
  EXPECT_EQ(p->text(), "a b");
  EXPECT_EQ(describe(document->body()->select("template i")), "i");
  EXPECT_TRUE(document->body()->lastChild()->isComment());
  EXPECT_EQ(document->body()->html(), "<p>a<script>x<y</script><style>p>b{}</style>b</p><template><i>t</i></template><!--c-->");
}

TEST(Parse, BodyFragmentsAreReadInABodyContext) {
  auto document = fragment("<title>t</title><td>cell</td><p>a");
  EXPECT_EQ(document->head()->html(), "");
  EXPECT_EQ(document->body()->html(), "<title>t</title>cell<p>a</p>");
  auto shell = Document::createShell();
  EXPECT_EQ(shell->html(), "<html><head></head><body></body></html>");
}

TEST(Parse, InvalidUtf8AndNulBytesComeOutAsValidText) {
  const std::string input = std::string("<p title=\"a\0b\xff\">x\xc3(y\0z\xed\xa0\x80</p>", 30) + "\xf0\x9f";
  auto document = Document::parse(input);
  ASSERT_NE(document, nullptr);
  const std::string html = document->html();
  EXPECT_TRUE(isValidUtf8(html));
  EXPECT_EQ(html.find('\0'), std::string::npos);
  EXPECT_NE(html.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
  EXPECT_TRUE(isValidUtf8(document->body()->text()));
  // The same in the name of an element the parser does not know, in HTML and in MathML.
  for (const std::string& unknown : {std::string("<p><z\0\0>x</z\0\0></p>", 20), std::string("<p><z\xff>x</p>"),
                                     std::string("<math><z\0>x</math>", 19)}) {
    const std::string serialised = Document::parse(unknown)->html();
    EXPECT_TRUE(isValidUtf8(serialised)) << serialised;
    EXPECT_EQ(serialised.find('\0'), std::string::npos) << serialised;
    EXPECT_NE(serialised.find("<z\xEF\xBF\xBD"), std::string::npos) << serialised;
  }
}

TEST(Parse, EmptyAndMarkupOnlyInputs) {
  for (const char* input : {"", " ", "<", "</", "<!--", "<![CDATA[", "&", "&#x110000;", "<a b='", "<table><td>"}) {
    SCOPED_TRACE(input);
    auto document = Document::parse(input);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->body(), nullptr);
    EXPECT_TRUE(isValidUtf8(document->html()));
  }
}

// Numbers beyond U+10FFFF read as U+FFFD, as a browser reads them, in text and in attributes,
// however far they overflow a 32-bit number; the numbers below read as their characters.
TEST(Parse, NumericReferencesBeyondUnicodeReadAsTheReplacementCharacter) {
  const struct {
    const char* reference;
    const char* text;
  } cases[] = {
      {"&#55555555555;", "\xEF\xBF\xBD"},  // wraps to a negative number
      {"&#4294967297;", "\xEF\xBF\xBD"},   // wraps to 1
      {"&#x100000041;", "\xEF\xBF\xBD"},   // wraps to 'A'
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#99999999999999999999", "\xEF\xBF\xBD"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#0000000000065;", "A"},
      {"&#65", "A"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const std::string reference = c.reference;
    auto document = Document::parse("<p title=\"" + reference + "\">a" + reference + "b</p>");
    ASSERT_NE(document, nullptr);
    const Element* p = document->body()->firstElementChild();
    EXPECT_EQ(p->text(), "a" + std::string(c.text) + "b");
    EXPECT_EQ(p->attr("title"), c.text);
    auto fragment = Document::parseBodyFragment("x" + reference);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->body()->text(), "x" + std::string(c.text));
  }
}

// The system's parser aborts the process on a select inside MathML or SVG once a select in a
// table closes over it: such markup gives no document, any other select and foreign content parse.
TEST(Parse, MarkupThatWouldAbortTheParserGivesNoDocument) {
  for (const char* aborting : {"<table><math><select><ms><select><tr>", "<TABLE><MATH><SELECT><MI><SELECT><TD>",
                               "<table><svg><select><foreignObject><select><tr>"}) {
    EXPECT_EQ(Document::parse(aborting), nullptr) << aborting;
    EXPECT_EQ(Document::parseBodyFragment(aborting), nullptr) << aborting;
  }
  for (const char* fine : {"<table><math><mi><select><tr>", "<svg><title>select</title></svg><select><option>a</select>",
                           "<form><select><option>math</select></form>"}) {
    EXPECT_NE(Document::parse(fine), nullptr) << fine;
  }
}

TEST(Parse, DeepNestingGivesAResultWithoutRecursion) {
  // gumbo itself needs time quadratic in the depth of nested block elements, so the depth here
  // uses inline elements; our own walks do not care which.
  constexpr int kDepth = 100000;
  std::string html;
  html.reserve(kDepth * 6 + 16);
  for (int i = 0; i < kDepth; ++i) html += "<span>";
  html += "deep";
  auto document = fragment(html);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->body()->text(), "deep");
  EXPECT_EQ(document->select("span").size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(document->select("body span > span").size(), static_cast<std::size_t>(kDepth - 1));
  const std::string out = document->body()->html();
  EXPECT_EQ(out.size(), kDepth * 13u + 4);
  auto reparsed = fragment(out);
  EXPECT_EQ(reparsed->body()->html(), out);
}

TEST(Parse, LargeInputParsesAndSerialises) {
  std::string html;
  const std::string paragraph = "<p class=\"c\">Lorem ipsum &amp; dolor <a href=\"/x?a=1&amp;b=2\">sit</a> amet.</p>\n";
  while (html.size() < 20u * 1024 * 1024) html += paragraph;
  auto document = Document::parse(html);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->select("a[href]").size(), html.size() / paragraph.size());
  EXPECT_EQ(document->body()->html(), html);
}

}  // namespace
}  // namespace ls::html
