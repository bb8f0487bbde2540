// Reader HTML to Markdown on hostile input: deep nesting (through the parser where gumbo stays
// fast, through the DOM where it would take minutes), a 20 MB page, and bytes that are not HTML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/cleaning/html_to_markdown.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr int kCap = HtmlToMarkdown::kMaxMarkedNestingDepth;

std::string repeated(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// A body holding `depth` nested levels. They are built from the innermost out, so that no append
// has to look through a deep chain of ancestors: `wrap` gets the level's depth (0 at the top) and
// the levels built so far (null at first) and returns the new outer level.
template <typename Wrap>
std::unique_ptr<html::Document> nested(int depth, Wrap wrap) {
  auto document = html::Document::createShell();
  html::Element* inner = nullptr;
  for (int level = depth - 1; level >= 0; --level) inner = wrap(*document, level, inner);
  document->body()->appendChild(inner);
  return document;
}

TEST(HtmlToMarkdownDepth, InlineNestingThroughTheParser) {
  constexpr std::size_t kDepth = 100000;
  EXPECT_EQ(HtmlToMarkdown::convert("<p>" + repeated("<span>", kDepth) + "deep"), "deep");

  constexpr std::size_t kMarks = 20000;  // gumbo slows down quadratically on formatting elements
  EXPECT_EQ(HtmlToMarkdown::convert("<p>" + repeated("<em>", kMarks) + "x"), "*x*");
}

TEST(HtmlToMarkdownDepth, BlockNestingThroughTheParser) {
  constexpr std::size_t kDepth = 10000;  // gumbo is quadratic in nested blocks
  EXPECT_EQ(HtmlToMarkdown::convert(repeated("<div>", kDepth) + "<p>x</p>"), "x");

  const std::string quoted = HtmlToMarkdown::convert(repeated("<blockquote>", kDepth) + "x");
  EXPECT_EQ(quoted, repeated("> ", kCap) + "x");

  const std::string listed = HtmlToMarkdown::convert(repeated("<ul><li>i", kDepth / 2));
  const auto listLines = lines(listed);
  ASSERT_EQ(listLines.size(), kDepth / 2);
  EXPECT_EQ(listLines.back(), std::string(2 * kCap, ' ') + "- i");
}

TEST(HtmlToMarkdownDepth, ContainersHundredThousandDeep) {
  constexpr int kDepth = 100000;
  auto document = nested(kDepth, [](html::Document& d, int, html::Element* inner) {
    html::Element* div = d.createElement("div");
    div->appendText("t");
    if (inner != nullptr) div->appendChild(inner);
    return div;
  });
  // Every div holds a div, so every level is a block container with one loose text.
  const std::string markdown = HtmlToMarkdown::convert(*document->body());
  EXPECT_EQ(markdown.size(), kDepth * 3u - 2);
  EXPECT_EQ(markdown.substr(0, 4), "t\n\nt");
}

TEST(HtmlToMarkdownDepth, QuotesStopAddingPrefixesAtTheCap) {
  constexpr int kDepth = 100000;
  auto document = nested(kDepth, [](html::Document& d, int, html::Element* inner) {
    html::Element* quote = d.createElement("blockquote");
    html::Element* p = d.createElement("p");
    p->appendText("q");
    quote->appendChild(p);
    if (inner != nullptr) quote->appendChild(inner);
    return quote;
  });
  const std::string markdown = HtmlToMarkdown::convert(*document->body());
  const auto all = lines(markdown);
  ASSERT_EQ(all.size(), 2u * kDepth - 1);
  EXPECT_EQ(all[0], "> q");
  EXPECT_EQ(all[1], ">");
  EXPECT_EQ(all[2], "> > q");
  EXPECT_EQ(all[3], "> >");
  EXPECT_EQ(all.back(), repeated("> ", kCap) + "q");
  EXPECT_EQ(all[all.size() - 2], repeated("> ", kCap - 1) + ">");
}

TEST(HtmlToMarkdownDepth, ListsStopIndentingAtTheCap) {
  constexpr int kDepth = 100000;
  auto document = nested(kDepth, [](html::Document& d, int level, html::Element* inner) {
    html::Element* list = d.createElement(level == 0 ? "ul" : "ol");
    html::Element* item = d.createElement("li");
    item->appendText("i");
    if (inner != nullptr) item->appendChild(inner);
    list->appendChild(item);
    return list;
  });
  const std::string markdown = HtmlToMarkdown::convert(*document->body());
  const auto all = lines(markdown);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(all[0], "- i");
  EXPECT_EQ(all[1], "  1. i");
  EXPECT_EQ(all[kCap], std::string(2 * kCap, ' ') + "1. i");
  EXPECT_EQ(all[kCap + 1], std::string(2 * kCap, ' ') + "1. i");
  EXPECT_EQ(all.back(), std::string(2 * kCap, ' ') + "1. i");
}

TEST(HtmlToMarkdownDepth, LevelsBelowTheCapAreExact) {
  // One level past the cap: the last two levels share the deepest indentation and prefix.
  const auto listLines = lines(HtmlToMarkdown::convert(repeated("<ul><li>i", kCap + 2)));
  ASSERT_EQ(listLines.size(), static_cast<std::size_t>(kCap + 2));
  for (int level = 0; level < kCap + 2; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(listLines[level], std::string(2 * std::min(level, kCap), ' ') + "- i");
  }
  const auto quoteLines = lines(HtmlToMarkdown::convert(repeated("<blockquote>q", kCap + 2)));
  ASSERT_EQ(quoteLines.size(), static_cast<std::size_t>(2 * (kCap + 2) - 1));
  for (int depth = 1; depth <= kCap + 2; ++depth) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(quoteLines[2 * (depth - 1)], repeated("> ", std::min(depth, kCap)) + "q");
  }
}

TEST(HtmlToMarkdownSize, TwentyMegabytePage) {
  const std::string paragraph = "<p class=\"c\">Lorem <b>ipsum</b> &amp; <a href=\"/x?a=1&amp;b=2\">dolor</a></p>\n";
  const std::size_t count = 20u * 1024 * 1024 / paragraph.size() + 1;
  const std::string markdown = HtmlToMarkdown::convert(repeated(paragraph, count));
  const std::string block = "Lorem **ipsum** & [dolor](/x?a=1&b=2)";
  ASSERT_EQ(markdown.size(), count * (block.size() + 2) - 2);
  EXPECT_EQ(markdown.substr(0, block.size() + 2), block + "\n\n");
  EXPECT_EQ(markdown.substr(markdown.size() - block.size()), block);
}

TEST(HtmlToMarkdownBytes, AnyBytesGiveValidText) {
  const std::vector<std::string> inputs = {
      std::string("<p>a\0b</p>", 10),
      std::string("\0\0<p\0>\0</p>", 11),
      "<p>\xff\xfe bad \xc3 utf-8 \xed\xa0\x80 surrogate \xf4\x90\x80\x80</p>",
      "<a href=\"\xff\">\xe2\x82</a><img src=\"\xc0\xaf\" alt=\"\x80\">",
      "<ul><li>open<ol><li><pre>unterminated",
      "<<<>>></p></li></ul></blockquote>&#0;&#xD800;&#x110000;&bogus;",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_TRUE(text::isValidUtf8(HtmlToMarkdown::convert(input)));
  }
  EXPECT_EQ(HtmlToMarkdown::convert("<p>\xff</p>"), "\xef\xbf\xbd");

  // Random bytes weighted towards markup, from a fixed seed.
  std::mt19937 random(20240611);
  const std::string alphabet = "<>/=\"' \n\tabcdilopqrstuv-&#;!\xc3\xa9\xff";
  for (int round = 0; round < 300; ++round) {
    std::string input(random() % 2048, '\0');
    for (char& c : input) c = alphabet[random() % alphabet.size()];
    if (round % 3 == 0) {
      for (char& c : input) c = static_cast<char>(random() % 256);
    }
    EXPECT_TRUE(text::isValidUtf8(HtmlToMarkdown::convert(input))) << "round " << round;
  }
}

}  // namespace
}  // namespace ls
