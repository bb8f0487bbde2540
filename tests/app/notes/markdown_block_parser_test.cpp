/*
 * Pins down what MarkdownBlockParser::parse returns for small Markdown inputs and for two very
 * long ones. Small builders make the expected MarkdownBlock values, so each grammar case is one
 * row: a name, the input text and the blocks in order. A single loop parses every row and compares
 * the whole block list, which means a missing, extra or reordered block fails the case. The long
 * inputs are checked by block count and size instead of by full comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/markdown_block_parser.h"

namespace ls {
namespace {

using Kind = MarkdownBlock::Kind;
using Lines = std::vector<std::string>;

MarkdownBlock heading(int level, std::string text) {
  MarkdownBlock b;
  b.kind = Kind::heading;
  b.level = level;
  b.text = std::move(text);
  return b;
}
// The expected text is the paragraph after its lines are joined by single spaces, so "a\r\nb" is
// written here as "a b".
MarkdownBlock paragraph(std::string text) {
  MarkdownBlock b;
  b.kind = Kind::paragraph;
  b.text = std::move(text);
  return b;
}
// Pass the content as the parser leaves it: fence lines gone and outer whitespace trimmed, with
// inner newlines kept. For "  x = 1" followed by an empty line inside a fence, that is "x = 1".
MarkdownBlock code(std::string text) {
  MarkdownBlock b;
  b.kind = Kind::codeBlock;
  b.text = std::move(text);
  return b;
}
// Quotes, both list kinds and the table header share the lines field, and kind tells them apart. A
// list expects one entry per item, without its marker.
MarkdownBlock withLines(Kind kind, Lines lines) {
  MarkdownBlock b;
  b.kind = kind;
  b.lines = std::move(lines);
  return b;
}
MarkdownBlock quote(Lines lines) { return withLines(Kind::blockquote, std::move(lines)); }
MarkdownBlock bullets(Lines items) { return withLines(Kind::bulletList, std::move(items)); }
MarkdownBlock ordered(Lines items) { return withLines(Kind::orderedList, std::move(items)); }
// The header goes into lines and the body into rows. A row may be wider than the header, because
// the parser neither pads nor cuts cells.
MarkdownBlock table(Lines header, std::vector<Lines> rows) {
  MarkdownBlock b = withLines(Kind::table, std::move(header));
  b.rows = std::move(rows);
  return b;
}
MarkdownBlock rule() {
  MarkdownBlock b;
  b.kind = Kind::thematicBreak;
  return b;
}

// Puts newlines between entries and none after the last, so an empty entry stands for a blank
// line. For example {"a", "", "b"} gives "a\n\nb".
std::string joined(const Lines& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<MarkdownBlock> blocks;
};

TEST(MarkdownBlockParser, Grammar) {
  // Many rows sit on a boundary between two block kinds, so a grammar change usually moves several
  // of them. In the table row, "---|:---:" turns "a | b" into a header, "1 | 2 | 3" stays three
  // cells wide, and "| |" has no filled cell, so it ends the table and joins "x" as the paragraph
  // "| | x".
  const Case cases[] = {
      {"empty", "", {}},
      {"blank lines only", joined({"  ", "\t", ""}), {}},
      {"crlf joins a paragraph", "a\r\nb", {paragraph("a b")}},
      {"lone cr stays inside its line", "a\rb", {paragraph("a\rb")}},
      {"hash lines that are no headings",
       joined({"# A", "####### B", "#C", "#\tD"}),
       {heading(1, "A"), paragraph("####### B"), paragraph("#C"), paragraph("#\tD")}},
      {"closing hashes stay", "### Title ###", {heading(3, "Title ###")}},
      {"hashes alone", "##", {paragraph("##")}},
      {"a hash line ends a paragraph", joined({"text", "#tag"}), {paragraph("text"), paragraph("#tag")}},
      {"no underlined headings", joined({"Title", "---"}), {paragraph("Title"), rule()}},
      {"spaced dashes are a bullet", "- - -", {bullets({"- -"})}},
      {"fence trims and ignores the language",
       joined({"```js", "  x = 1", "", "```", "after"}),
       {code("x = 1"), paragraph("after")}},
      {"empty fence", joined({"```", "```"}), {}},
      {"unclosed fence", joined({"```", "code"}), {code("code")}},
      {"fence lines are not parsed", joined({"```", "# not", "- a", "```"}), {code("# not\n- a")}},
      {"an indented fence", joined({"  ```", "x", "```", "after"}), {code("x"), paragraph("after")}},
      {"a fence closes only with as many of its own marks",
       joined({"````", "```", "~~~~", "````", "after"}),
       {code("```\n~~~~"), paragraph("after")}},
      {"a closing line takes no info text", joined({"~~~", "```js", "~~~js", "~~~"}), {code("```js\n~~~js")}},
      {"four spaces in open no fence", joined({"a", "    ```", "b"}), {paragraph("a ``` b")}},
      {"quote keeps one level and empty lines",
       joined({"> a", ">", "> > b", "c"}),
       {quote({"a", "", "> b"}), paragraph("c")}},
      {"a blank line ends a quote", joined({"> a", "", "> b"}), {quote({"a"}), quote({"b"})}},
      {"table rows keep their widths",
       joined({"a | b", "---|:---:", "1 | 2 | 3", "| |", "x"}),
       {table({"a", "b"}, {{"1", "2", "3"}}), paragraph("| | x")}},
      {"one-column table", joined({"|a|", "|-|"}), {table({"a"}, {})}},
      {"a tab disqualifies a separator", joined({"a | b", "---|\t---"}), {paragraph("a | b ---|\t---")}},
      {"table lines after a paragraph are text",
       joined({"text", "| a | b |", "|---|---|"}),
       {paragraph("text | a | b | |---|---|")}},
      {"no escape for pipes", joined({"a \\| b", "--|--"}), {table({"a \\", "b"}, {})}},
      {"one blank keeps an ordered list", joined({"1) one", "2) two", "", "3) three"}), {ordered({"one", "two", "three"})}},
      {"two blanks end a list", joined({"1. one", "", "", "2. two"}), {ordered({"one"}), ordered({"two"})}},
      {"bullet then ordered", joined({"- a", "1. b"}), {bullets({"a"}), ordered({"b"})}},
      {"ordered then bullet", joined({"1. a", "* b", "+ c"}), {ordered({"a"}), bullets({"b", "c"})}},
      {"indentation ends a list", joined({"- a", "  continued"}), {bullets({"a"}), paragraph("continued")}},
      {"nested items flatten", joined({"- a", "  - b", "    - c"}), {bullets({"a", "b", "c"})}},
      {"a decimal is no item", "1.5 kg is heavy", {paragraph("1.5 kg is heavy")}},
      {"a marker alone is no item", "1.", {paragraph("1.")}},
      {"inner dots stay", "1) Version 2.0 released", {ordered({"Version 2.0 released"})}},
      {"numbers are not kept", joined({"7. seven", "8. eight"}), {ordered({"seven", "eight"})}},
      {"unicode digits and spaces", "\u0663.\u3000三", {ordered({"三"})}},
      {"full-width spaces trim", "\u3000段落\u00a0", {paragraph("段落")}},
      {"a paragraph ends at a list item", joined({"intro", "- a", "b"}), {paragraph("intro"), bullets({"a"}), paragraph("b")}},
      {"lines with pipes continue a paragraph", joined({"a", "b | c"}), {paragraph("a b | c")}},
      {"a combining mark after the marker is no bullet", "- \u0301x", {paragraph("- \u0301x")}},
  };
  // The case name is printed on failure, since the compared blocks alone would not tell which rule
  // broke.
  for (const Case& c : cases) EXPECT_EQ(MarkdownBlockParser::parse(c.text), c.blocks) << c.name;
}

TEST(MarkdownBlockParser, LongInputsStayLinear) {
  // A list of a hundred thousand items separated by single blank lines and a paragraph as long:
  // each line is looked at a bounded number of times.
  std::string list;
  std::string para;
  for (int i = 0; i < 100000; ++i) {
    list += "- item\n\n";
    para += "word\n";
  }
  // The single blank lines must not split the list, and the blank line after the last item must
  // not add a block, so exactly one block comes back.
  const auto listBlocks = MarkdownBlockParser::parse(list);
  // An assertion rather than an expectation, because the next line indexes the first block.
  ASSERT_EQ(listBlocks.size(), 1u);
  EXPECT_EQ(listBlocks[0].lines.size(), 100000u);
  const auto paraBlocks = MarkdownBlockParser::parse(para);
  ASSERT_EQ(paraBlocks.size(), 1u);
  // Every word takes four characters plus one joining space, except that the last has no space
  // after it: 100000 * 5 - 1 = 499999.
  EXPECT_EQ(paraBlocks[0].text.size(), 100000u * 5 - 1);
}

}  // namespace
}  // namespace ls
