// The shape of a page read from its bytes: as deep and as large as the parser's tree, and
// stopping once past its caps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/html/document.h"
#include "core/html/markup_shape.h"

namespace ls::html {
namespace {

// The parsed tree's depth, without recursion.
std::size_t parsedDepth(std::string_view html) {
  const auto document = Document::parse(html);
  std::size_t deepest = 0;
  std::vector<std::pair<const Node*, std::size_t>> pending{{document.get(), 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const Node* child = node->firstChild(); child != nullptr; child = child->nextSibling())
      if (child->isElement()) pending.emplace_back(child, depth + 1);
  }
  return deepest;
}

struct Case {
  const char* name;
  std::string html;
  std::size_t depth;
  std::size_t elements;
};

TEST(MarkupShape, FollowsTheTreeBuildersCommonRules) {
  const Case cases[] = {
      {"nothing", "", 0, 0},
      {"plain text", "just < text > here", 0, 0},
      {"nested blocks", "<div><div><div></div></div></div>", 3, 3},
      {"siblings", "<div></div><div><span></span></div>", 2, 3},
      {"open paragraphs close each other", "<p>a<p>b<p>c", 1, 3},
      {"a block closes a paragraph", "<div><p>a<div>b</div></div>", 2, 3},
      {"list items close their sibling", "<ul><li>a<li>b<li><ul><li>c</ul></ul>", 4, 6},
      {"cells and rows close their siblings", "<table><tr><td>a<td>b<tr><td>c</table>", 4, 7},
      {"a cell straight in a table gets a body and a row", "<table><td>a</table>", 4, 4},
      {"headings close headings", "<h1>a<h2>b</h2>", 1, 2},
      {"links close links", "<a href=1>x<a href=2>y", 1, 2},
      {"void elements hold nothing", "<br><img src=x><hr><input><wbr>", 0, 5},
      {"HTML ignores a self-closing slash", "<div/><div/><div/>", 3, 3},
      {"SVG honours it", "<svg><circle/><g><rect/></g></svg>", 2, 4},
      {"misnested end tags", "<b><i>x</b></i><b>", 2, 3},
      {"end tags with nothing open", "</div></div><div>", 1, 1},
      {"script text is no markup", "<script>if (a<b) '<div><div>'</script><div></div>", 1, 2},
      {"title text is no markup", "<title><p><p></title ><p>", 1, 2},
      {"comments", "<!-- <div><div> --><!--><!---><div></div>", 1, 1},
      {"quoted attribute holding >", "<div title='a>b' data-x=\"<div>\"><span>x</span></div>", 2, 2},
      {"plaintext ends the markup", "<div><plaintext><div><div>", 2, 2},
      {"a tag the input ends inside", "<div><div", 1, 1},
      {"text makes closed formatting elements again", "<p><b><i>x<p>y<p>z", 3, 9},
      {"a block start tag does not", "<p><b>x<p><div><p>", 2, 5},
      {"nor does whitespace after an end tag closing them", "<p><b>x</b><p> y", 2, 3},
      {"three alike at most", "<p><b><b><b><b>x<p>y", 5, 9},
      {"attributes make them unlike", "<p><b id=1><b id=2><b id=3><b id=4>x<p>y", 5, 10},
      {"an end tag drops it", "<p><b>x</b>y<p>z", 2, 3},
      {"a self-closed svg holds nothing", "<svg/><div><math/><div>", 2, 4},
      {"an end tag does not close past a special element", "<span><div></span><div>", 3, 3},
      {"nor a block past a cell", "<div><table><td></div><div>", 6, 6},
      {"body and html end tags close nothing", "<div></body></html><div>", 2, 2},
      {"a paragraph behind a button stays open", "<p><button><div>", 3, 3},
      {"options in a select, the rest dropped", "<select><option>a<div><option>b</select><div>", 2, 4},
      {"a table closes a paragraph in a page of no quirks", "<!DOCTYPE html><p><table><td>x", 4, 5},
      {"not in quirks mode", "<p><table><td>x", 5, 5},
      {"a table in a table closes it, not in a cell", "<table><table><td><table>", 5, 6},
  };
  for (const Case& c : cases) {
    const MarkupShape shape = measureMarkupShape(c.html);
    EXPECT_EQ(shape.depth, c.depth) << c.name;
    EXPECT_EQ(shape.elements, c.elements) << c.name;
  }
}

// What the tokenizer and the tree builder read as text, a comment or a closed element, the scan
// reads the same: none of these prefixes hides the nesting that follows it.
TEST(MarkupShape, NoPrefixHidesTheNestingAfterIt) {
  const std::string prefixes[] = {
      "<script><!--<script></script><x a='</script>",
      "<script><!--<script>--></script><x a='b'>",
      "<svg/><![CDATA[>",
      "<math/><![CDATA[>",
      "<svg><p><![CDATA[>",
      "<svg><desc><div><![CDATA[>",
      "<!--x--!>",
      "<!--x---!>",
      "<select><style></select>",
      "<select><template></template><style></select>",
      "<textarea></textareax></textarea>",
      "<table><b><col>\r<p>",
      "<table><b><tr> <td></table><p>",
      "<table><select><col><select>",
  };
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<div>";
  std::vector<std::string> pages;
  for (const std::string& prefix : prefixes) pages.push_back(prefix + nested);
  // Elements misnested around blocks: the parser keeps each block open and nests the next in it.
  std::string misnested, spans;
  for (int i = 0; i < 300; ++i) {
    misnested += "<b><div></b>";
    spans += "<span><div></span>";
  }
  pages.push_back(misnested);
  pages.push_back(spans);
  // Tables in cells nest; a paragraph before each closes or holds its table as the mode says.
  for (const char* doctype : {"", "<!DOCTYPE html>", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
                              "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.2//EN\" \"x\">"}) {
    std::string page = doctype;
    for (int i = 0; i < 100; ++i) page += "<p><span><span><table><td>";
    pages.push_back(page);
  }
  pages.push_back("<table><table></table><svg></table>" + nested);
  // A column in a template's rows, once its row is gone, is dropped and closes nothing.
  std::string columns = "<template><tr>";
  for (int i = 0; i < 302; ++i) columns += "<div><col>";
  pages.push_back(columns);
  // Nor does a table there, which is dropped as well.
  pages.push_back("<template><tr><col><table>" + columns.substr(std::string("<template><tr>").size()));
  for (const std::string& page : pages) {
    const std::size_t parsed = parsedDepth(page);
    EXPECT_GE(parsed, 300u) << page.substr(0, 60);
    EXPECT_GE(measureMarkupShape(page).depth + 4, parsed) << page.substr(0, 60);
  }
}

TEST(MarkupShape, StopsOncePastACap) {
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<div>";
  EXPECT_EQ(measureMarkupShape(nested).depth, 200000u);
  EXPECT_EQ(measureMarkupShape(nested, 1000).depth, 1001u);
  EXPECT_EQ(measureMarkupShape(nested, 1000).elements, 1001u);

  std::string flat;
  for (int i = 0; i < 5000; ++i) flat += "<span>x</span>";
  EXPECT_EQ(measureMarkupShape(flat, 1000, 300).elements, 301u);
  EXPECT_EQ(measureMarkupShape(flat, 1000, 300).depth, 1u);
}

}  // namespace
}  // namespace ls::html
