// Pages too deep or too large to parse are refused before any parse, with the text the import
// records; real pages pass far below the limits, and their shape as scanned is the parsed tree's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/html/document.h"
#include "core/html/markup_shape.h"
#include "core/importing/import_failure_taxonomy.h"
#include "core/importing/page_shape.h"
#include "tests/support/corpus_pages.h"

namespace ls {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string refusal(const std::string& page) {
  try {
    judgePageShape(page);
  } catch (const PageTooComplexError& error) {
    return error.what();
  }
  return {};
}

TEST(PageShape, RefusesPagesPastEitherLimitWithAParseFailure) {
  const std::string deep = "<html><body>" + repeated("<div>", 200000) + "x" + repeated("</div>", 200000);
  const std::string justDeepEnough = repeated("<div>", kMaxPageDepth - 2) + "x";
  const std::string large = repeated("<p>x</p>", kMaxPageElements + 1);
  const std::string justLargeEnough = repeated("<p>x</p>", kMaxPageElements - 3);

  EXPECT_EQ(refusal(deep), "页面结构嵌套过深（超过 1000 层），无法解析，已跳过");
  EXPECT_EQ(refusal(large), "页面元素过多（超过 200000 个），无法解析，已跳过");
  EXPECT_EQ(refusal(justDeepEnough), "");
  EXPECT_EQ(refusal(justLargeEnough), "");
  // Under 100 000 tags, but the parser makes its 13 formatting elements again in each paragraph:
  // four million elements.
  const std::string remade = "<p>" + repeated("<b><i><u><s><em><strong><small><big><tt><font><nobr><code><strike>", 3) +
                             repeated("<p>x", 100000);
  EXPECT_EQ(refusal(remade), "页面元素过多（超过 200000 个），无法解析，已跳过");
  EXPECT_EQ(refusal("<table><math><select><ms><select><tr>"), "页面结构异常（SVG 或 MathML 中含 select），无法解析，已跳过");
  EXPECT_EQ(ImportFailureTaxonomy::classify(ImportAttemptResult::failed, refusal(deep), {}),
            ImportFailureCode::parseFailed);
}

std::size_t parsedDepth(const html::Node& node) {
  std::size_t deepest = 0;
  for (const html::Node* child = node.firstChild(); child != nullptr; child = child->nextSibling())
    if (child->isElement()) deepest = std::max(deepest, 1 + parsedDepth(*child));
  return deepest;
}

TEST(PageShape, RealPagesPassFarBelowTheLimitsAsDeepAsTheirParse) {
  const auto pages = test::corpusPages();
  LS_REQUIRE_CORPUS_FILE(!pages.empty(), "web pages in " + (test::corpusDir() / "web-pages").string());
  for (const auto& path : pages) {
    SCOPED_TRACE(path.filename().string());
    const std::string page = test::fileBytes(path);
    EXPECT_EQ(refusal(page), "");
    const html::MarkupShape shape = html::measureMarkupShape(page);
    EXPECT_LE(shape.depth * 10, kMaxPageDepth);
    EXPECT_LE(shape.elements * 10, kMaxPageElements);
    // The parser adds the html, head and body elements a page may leave out.
    const std::size_t depth = parsedDepth(*html::Document::parse(page));
    EXPECT_LE(shape.depth, depth);
    EXPECT_GE(shape.depth + 4, depth);
  }
}

}  // namespace
}  // namespace ls
