// Reader HTML to Markdown: one golden table per area, each row a named input and its output.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/cleaning/html_to_markdown.h"

namespace ls {
namespace {

// Pins the exact Markdown that HtmlToMarkdown::convert returns for small HTML inputs, comparing
// whole strings, so a changed blank line, escape or indent fails a row. The rows sit in constexpr
// tables by area; an instantiation after each table feeds it to the one parameterised test, and
// the row's name becomes part of the test's name. Rows share no mutable state, so they run alone
// or in any order. The last test uses no table: it asks the converter for its block tags and
// checks that they split the text of a div.
struct MarkdownCase {
  // Becomes part of a test name, so GoogleTest needs it unique within its table and made of
  // letters and digits, without blanks or dashes.
  const char* name;
  // A C string ends at its first zero byte, so an input holding one cannot be written as a row.
  const char* html;
  // The complete output, which ends without a newline: two paragraphs give "a\n\nb", not
  // "a\n\nb\n".
  const char* markdown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the parameter as raw bytes, which here are only
// pointers.
std::ostream& operator<<(std::ostream& os, const MarkdownCase& c) { return os << c.name; }

// Shared by all the instantiations below; without a name generator GoogleTest would number the
// rows, and inserting one would rename those after it.
std::string caseName(const ::testing::TestParamInfo<MarkdownCase>& info) { return info.param.name; }

class HtmlToMarkdownGolden : public ::testing::TestWithParam<MarkdownCase> {};

// The body runs once per row of each instantiated table, so a new case needs a row and no new
// code.
TEST_P(HtmlToMarkdownGolden, Converts) {
  const MarkdownCase& c = GetParam();
  // The input is streamed because the printed parameter shows only the row's name.
  EXPECT_EQ(HtmlToMarkdown::convert(c.html), c.markdown) << "input: " << c.html;
}

// A fence is one backtick longer than the longest run in the code: "```" inside gives a fence of
// four. A lone carriage return (&#13;) counts as a line end there, since a renderer would
// otherwise see the inner "```" close the block and read the img after it as HTML. An empty line
// in a quote keeps its ">" but gets no trailing blank. In a heading, "1. #" can open nothing after
// "## " and stays bare, while the final hash of "Issue #" is escaped because CommonMark would drop
// it as a closing sequence; the hash of "C#" touches a word and is kept.
constexpr MarkdownCase kBlocks[] = {
    {"ParagraphsAreSeparatedByABlankLine", "<p>a</p><p>b</p>", "a\n\nb"},
    {"HeadingsRepeatTheHashPerLevel", "<h1>One</h1><h3>Three</h3><h6>Six</h6>", "# One\n\n### Three\n\n###### Six"},
    {"HeadingBreakStartsANewLine", "<h2>Title<br>Sub</h2>", "## Title\nSub"},
    {"HeadingLinesLoseTheirLeadingBlanks", "<h2>Title<br> Sub</h2>", "## Title\nSub"},
    {"HeadingKeepsAClosingHash", "<h2>Issue #</h2><h3>C#</h3><h4>##</h4>", "## Issue \\#\n\n### C#\n\n#### \\##"},
    {"HeadingTextOpensNoBlock", "<h2>1. # x</h2>", "## 1. # x"},
    {"HeadingKeepsInlineMarks", "<h2>A <em>b</em> <a href=\"u\">c</a></h2>", "## A *b* [c](u)"},
    {"RuleBetweenParagraphs", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
    {"PreKeepsLinesAndIndentation", "<pre>int f() {\n  return 0;\n}</pre>", "```\nint f() {\n  return 0;\n}\n```"},
    {"PreWithCodeKeepsWhiteSpace", "<pre><code>x  =\n    1</code></pre>", "```\nx  =\n    1\n```"},
    {"PreIsTrimmedAtBothEnds", "<pre>\n\n   x\n\n</pre>", "```\nx\n```"},
    {"PreGetsNoMarksOrLanguage", "<pre class=\"language-js\"><code><b>a</b>*b*</code></pre>", "```\na*b*\n```"},
    {"EmptyPreIsAnEmptyFence", "<pre></pre>", "```\n\n```"},
    {"FenceOutlastsTheBackticksInTheCode", "<pre>x\n```\ny</pre>", "````\nx\n```\ny\n````"},
    {"LoneCarriageReturnsEndLinesOfCode", "<pre>x&#13;```&#13;&lt;img src=x onerror=alert(1)&gt;</pre>",
     "````\nx\n```\n<img src=x onerror=alert(1)>\n````"},
    {"QuoteOfTwoParagraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b"},
    {"NestedQuotesPrefixTwice", "<blockquote><p>a</p><blockquote><p>b</p><p>c</p></blockquote></blockquote>",
     "> a\n>\n> > b\n> >\n> > c"},
    {"QuoteOfLooseTextAndBreak", "<blockquote>one<br>two</blockquote>", "> one\n> two"},
    {"QuoteOfInlineContentIsOneParagraph", "<blockquote>Quoted <a href=\"https://e.example/s\">source</a> here</blockquote>",
     "> Quoted [source](https://e.example/s) here"},
    {"QuoteOfAHeadingWithBreaks", "<blockquote><h2>a<br><br>b</h2></blockquote>", "> ## a\n>\n> b"},
    {"QuoteOfCode", "<blockquote><pre>a\n\nb</pre></blockquote>", "> ```\n> a\n>\n> b\n> ```"},
    {"EmptyQuoteIsDropped", "<p>a</p><blockquote> <p> </p></blockquote><p>b</p>", "a\n\nb"},
    {"FigureWithCaption", "<figure><img src=\"i.png\" alt=\"A\"><figcaption>Cap</figcaption></figure>",
     "![A](i.png)\n\nCap"},
    {"CaptionIsOneParagraphWithItsLink", "<figcaption>Photo: <a href=\"u\">Ann</a> / <em>AP</em></figcaption>",
     "Photo: [Ann](u) / *AP*"},
    {"TableCellsAreParagraphs", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\n\nb\n\nc"},
    {"TableHeaderCells", "<table><thead><tr><th>H</th></tr></thead><tbody><tr><td>v</td></tr></tbody></table>",
     "H\n\nv"},
    {"DivOfInlineContentIsOneParagraph", "<div>a <span>b</span>\n  <em>c</em></div>", "a b *c*"},
    {"DivOfParagraphAndLooseText", "<div><p>a</p>loose</div>", "a\n\nloose"},
    {"DetailsAndSummary", "<details><summary>S</summary>body</details>", "S\n\nbody"},
    {"ContainerOfEmptyBlocksIsDropped", "<p>a</p><section><div></div><p></p></section><p>b</p>", "a\n\nb"},
    {"LooseTopLevelText", "  hello \n  world  ", "hello world"},
    {"InlineContentAtTopLevelIsOneParagraph", "<strong>bold</strong> and <a href=\"u\">link</a><p>p</p>tail",
     "**bold** and [link](u)\n\np\n\ntail"},
    {"BreakAtTopLevelBreaksTheLine", "a<br>b", "a\nb"},
    {"ListItemOutsideAListIsText", "<li>x <b>y</b></li>", "x **y**"},
    {"UnknownElementsGiveTheirText", "<p><u>u</u><mark>m</mark><sup>2</sup></p><custom-el>c</custom-el>", "um2\n\nc"},
    {"CommentsScriptsAndStylesGiveNothing", "<!-- x --><p>a<!-- c -->b<script>s()</script><style>p{}</style></p>",
     "ab"},
    {"WholeDocumentInput", "<!doctype html><html><head><title>T</title></head><body><p>a</p></body></html>",
     "T\n\na"},
    {"EmptyInput", "", ""},
};
// The prefix must differ between instantiations of the suite, as it starts the full name:
// Blocks/HtmlToMarkdownGolden.Converts/EmptyInput.
INSTANTIATE_TEST_SUITE_P(Blocks, HtmlToMarkdownGolden, ::testing::ValuesIn(kBlocks), caseName);

// Indentation is two spaces per level whatever the marker's width, and each list numbers from 1 by
// itself: after a nested list, the outer one goes on with "2. e". An item's own text is gathered
// before its lists, so "a", a list, then "mid" gives "- amid" with the list below. Only a list
// directly inside the item nests; one inside a div is flattened into the text. An empty line
// survives in a top-level item but is dropped in a nested one.
constexpr MarkdownCase kLists[] = {
    {"Unordered", "<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
    {"OrderedNumbersFromOneWhateverTheStart", "<ol start=\"5\"><li>x</li><li>y</li></ol>", "1. x\n2. y"},
    {"NestedListIndentsTwoSpaces", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "- a\n  - b\n- c"},
    {"MixedNestingIndentsPerLevel", "<ol><li>a<ul><li>b<ol><li>c</li><li>d</li></ol></li></ul></li><li>e</li></ol>",
     "1. a\n  - b\n    1. c\n    2. d\n2. e"},
    {"SeveralNestedListsInOneItem", "<ul><li>a<ul><li>b</li></ul>mid<ol><li>c</li></ol></li></ul>",
     "- amid\n  - b\n  1. c"},
    {"ListAfterAParagraph", "<p>intro</p><ul><li>a</li></ul><p>outro</p>", "intro\n\n- a\n\noutro"},
    {"ItemInlineMarks", "<ul><li>see <a href=\"u\">this</a> <strong>now</strong></li></ul>",
     "- see [this](u) **now**"},
    {"ItemBlocksAreFlattenedToText", "<ul><li><p>a</p><p>b</p></li></ul>", "- ab"},
    {"ListBelowAnItemBlockIsNotNested", "<ul><li>a<div><ul><li>b</li></ul></div></li></ul>", "- ab"},
    {"ItemBreakKeepsEmptyLinesAtTheTop", "<ul><li>a<br><br>b</li></ul>", "- a\n\nb"},
    {"NestedItemDropsEmptyLines", "<ul><li>x<ul><li>a<br><br>b</li></ul></li></ul>", "- x\n  - a\n  b"},
    {"EmptyItemKeepsItsMarker", "<ol><li></li><li>b</li></ol>", "1. \n2. b"},
    {"ItemHoldingOnlyANestedList", "<ul><li><ul><li>b</li></ul></li></ul>", "- \n  - b"},
    {"ChildrenOtherThanItemsAreLinesOfTheList", "<ul>stray<li>a</li><p>kept</p><li>b</li><ul><li>c</li></ul></ul>",
     "stray\n- a\nkept\n- b\n  - c"},
    {"EmptyListWithoutItemsAddsNothing", "<p>a</p><ul> </ul><p>b</p>", "a\n\nb"},
    {"ListWithoutItemsIsAParagraph", "<p>a</p><ul><i>indented</i>  text</ul><p>b</p>", "a\n\n*indented* text\n\nb"},
    {"ListWithoutItemsKeepsItsBlocks", "<p>a</p><ol><p>x</p><p>y</p></ol><p>b</p>", "a\n\nx\n\ny\n\nb"},
    {"ListWithoutItemsAroundAList", "<ul><ul><li>b</li></ul></ul>", "- b"},
    {"NestedListWithoutItemsAddsNothing", "<ul><li>a<ul></ul></li></ul>", "- a"},
    {"NestedListWithoutItemsKeepsItsText", "<ul><li>a<ul><i>b</i><br>c</ul></li><li>d</li></ul>",
     "- a\n  *b*\n  c\n- d"},
    {"ListInAQuote", "<blockquote><ul><li>a<br><br>z<ul><li>b</li></ul></li></ul></blockquote>",
     "> - a\n>\n> z\n>   - b"},
    {"ListInATableCell", "<table><tr><td><ol><li>a</li></ol></td></tr></table>", "1. a"},
};
INSTANTIATE_TEST_SUITE_P(Lists, HtmlToMarkdownGolden, ::testing::ValuesIn(kLists), caseName);

// Addresses are trimmed, then put in angle brackets if a blank remains: " /rel path> " becomes
// </rel path\>>. Code spans take a delimiter longer than the backticks inside, padded with a blank
// when the code starts with one. Escaping works on decoded text: "&amp;amp;" decodes to "&amp;",
// which needs a backslash or a renderer would decode it again, whereas "AT&T" is no entity and
// stays.
constexpr MarkdownCase kInline[] = {
    {"StrongInAParagraph", "<p>Hello <strong>world</strong></p>", "Hello **world**"},
    {"BoldItalicAndCode", "<p><b>b</b> <i>i</i> <em>e</em> <code>c</code></p>", "**b** *i* *e* `c`"},
    {"NestedMarks", "<p><strong>a <em>b</em></strong></p>", "**a *b***"},
    {"Link", "<p><a href=\"https://e.com/a?b=1&amp;c=2\">site</a></p>", "[site](https://e.com/a?b=1&c=2)"},
    {"EmptyHrefGivesOnlyTheText", "<p><a href=\"\">text</a> <a>bare</a> <a name=\"x\"></a></p>", "text bare"},
    {"LinkTextAndParenthesesAreEscaped", "<p><a href=\"u(1\">a]b</a></p>", "[a\\]b](u\\(1)"},
    {"HrefWithBlanksGoesInAngleBrackets", "<p><a href=\" /rel path&gt; \">r</a></p>", "[r](</rel path\\>>)"},
    {"HrefThatRunsScriptIsNoLink",
     "<p><a href=\"javascript:alert(1)\">a</a> <a href=\" JaVa&#9;Script:x\">b</a> <a href=\"vbscript:x\">c</a> "
     "<a href=\"data:text/html,x\">d</a></p>",
     "a b c d"},
    {"ImageThatRunsScriptIsDropped", "<p>a<img src=\"javascript:x\" alt=\"j\"><img src=\"data:image/svg+xml,x\">b</p>", "ab"},
    {"RasterDataImageStays", "<img src=\"data:image/png;base64,AA\" alt=\"p\">", "![p](data:image/png;base64,AA)"},
    {"Image", "<p>see <img src=\"x.png\" alt=\"X\"> here</p>", "see ![X](x.png) here"},
    {"ImageWithoutAlt", "<img src=\"x.png\">", "![](x.png)"},
    {"ImageWithoutSrcGivesNothing", "<p>a</p><img alt=\"gone\"><img src=\"\" alt=\"gone\"><p>b</p>", "a\n\nb"},
    {"LinkedImage", "<p><a href=\"h\"><img src=\"i\" alt=\"\"></a></p>", "[![](i)](h)"},
    {"EmptyMarksAreDropped", "<p>a<strong></strong>b<code></code><em> </em>c</p>", "ab c"},
    {"MarkdownInTheTextIsEscaped", "<p>*not* _em_ [x](y) `z` # h ~~s~~ \\</p>",
     "\\*not\\* \\_em\\_ \\[x\\](y) \\`z\\` # h \\~\\~s\\~\\~ \\\\"},
    {"IntrawordUnderscoresStay", "<p>__init__ snake_case 数_据</p>", "\\_\\_init\\_\\_ snake_case 数_据"},
    {"EntitiesAreDecodedAndEntityLikeTextEscaped", "<p>a &amp; b &lt;c&gt; &quot;d&quot; &amp;amp; AT&amp;T</p>",
     "a & b \\<c> \"d\" \\&amp; AT&T"},
    {"CodeSpanOutlastsItsBackticks", "<p><code>a`b</code> <code>`x</code> <code>&lt;b&gt;</code></p>",
     "``a`b`` `` `x `` `<b>`"},
    {"BangBeforeALinkMakesNoImage", "<p>see!<a href=\"u\">x</a> wow!</p>", "see\\![x](u) wow\\!"},
    {"CodeHoldingALinkIsText", "<p><code><a href=\"u\">f()</a></code></p>", "[f()](u)"},
};
INSTANTIATE_TEST_SUITE_P(Inline, HtmlToMarkdownGolden, ::testing::ValuesIn(kInline), caseName);

// No-break spaces collapse with ordinary ones, but other Unicode spaces are only trimmed at the
// ends: U+3000 goes there, while U+2003 between letters stays. Blanks just inside a mark move
// outside it, because "**" followed by a blank cannot open emphasis.
constexpr MarkdownCase kWhiteSpace[] = {
    {"RunsOfSpacesTabsAndNoBreakSpaces", "<p>a \t b&nbsp;&nbsp;c\u00a0 d</p>", "a b c d"},
    {"SpacesAroundABreakAreRemoved", "<p>a <br> b</p>", "a\nb"},
    {"InnerEmptyLinesStay", "<p>a<br><br>b</p>", "a\n\nb"},
    {"BreaksAtTheEndsAreTrimmed", "<p><br>a<br></p>", "a"},
    {"MarksAroundSpaces", "<p>a<strong> b </strong>c</p>", "a **b** c"},
    {"UnicodeSpacesAtTheEndsAreTrimmed", "<p>\u3000a\u2003b\u3000</p>", "a\u2003b"},
    {"TrailingSpaceOfTheLastBlockIsTrimmed", "<p>x</p><h2>t </h2>", "x\n\n## t"},
};
INSTANTIATE_TEST_SUITE_P(WhiteSpace, HtmlToMarkdownGolden, ::testing::ValuesIn(kWhiteSpace), caseName);

// Text that would open a block where it begins a line, and emphasis placed where CommonMark's
// flanking rules open and close it.
constexpr MarkdownCase kPlacement[] = {
    {"ListMarkerLikeText", "<p>1984. A novel</p><p>- dash</p><p>+ plus</p><p>&gt; not a quote</p>",
     "1984\\. A novel\n\n\\- dash\n\n\\+ plus\n\n\\> not a quote"},
    {"HeadingAndRuleLikeText", "<p># no</p><p>a<br>===<br>---</p>", "\\# no\n\na\n\\===\n\\---"},
    {"ItemTextOpensNoBlock", "<ul><li># x</li><li>2) y</li></ul>", "- \\# x\n- 2\\) y"},
    {"StrongBeforeFullWidthPunctuation", "<p><strong>注意：</strong>请重启。</p>", "**注意**：请重启。"},
    {"StrongAroundQuotes", "<p>这是<strong>“重点”</strong>内容</p>", "这是“**重点**”内容"},
    {"TrailingBlankAndColon", "<p><strong>Note: </strong>restart</p>", "**Note:** restart"},
    {"PunctuationStaysInsideWhereItCan", "<p><em>(see)</em> it</p>", "*(see)* it"},
    {"NestedMarksMovePunctuationOut", "<p>说<strong><em>“好”</em></strong>吧</p>", "说“***好***”吧"},
    {"MarkInsideItsOwnKindAddsNothing", "<p><em>a <i>b</i></em> <b><strong>c</strong></b></p>", "*a b* **c**"},
    {"AdjacentRunsOfAKindJoin", "<p><b>a</b><b>b</b></p>", "**ab**"},
    {"StrongThatCannotFlankIsText", "<p>这是<strong><a href=\"u\">链接</a></strong>内容</p>", "这是[链接](u)内容"},
    {"StrongAcrossABlankLineIsSplit", "<p><strong>a<br><br>b</strong></p>", "**a**\n\n**b**"},
    {"LinkAcrossABlankLineIsSplit", "<p><a href=\"u\">a<br><br>b</a></p>", "[a](u)\n\n[b](u)"},
};
// In "**注意：**请" the closing run would stand between punctuation and a letter, where CommonMark
// does not let it close, so the colon moves out: "**注意**：请". In "Note: " the blank moves out
// instead, and the colon can stay inside. A link's brackets cannot be moved out, so there the mark
// is dropped and the link kept.
INSTANTIATE_TEST_SUITE_P(Placement, HtmlToMarkdownGolden, ::testing::ValuesIn(kPlacement), caseName);

TEST(HtmlToMarkdownBlockTags, SplitAContainerIntoBlocks) {
  // Taken from the converter, so a tag added there is tested without touching the loop.
  const auto tags = HtmlToMarkdown::blockTags();
  // Fails when a tag is added or removed, so that the skip list and the special content below are
  // looked at again.
  EXPECT_EQ(tags.size(), 26u);
  for (const std::string_view tag : tags) {
    // The parser moves table parts out of a div; the table cases cover them.
    if (tag == "thead" || tag == "tbody" || tag == "tr" || tag == "td" || tag == "th") continue;
    SCOPED_TRACE(std::string(tag));
    const std::string name(tag);
    // The parser moves text placed directly in a table to just before it, which would give "ab"
    // and no split; a cell keeps the text inside.
    const std::string content = tag == "table" ? "<tr><td>b</td></tr>" : "b";
    const std::string markdown = HtmlToMarkdown::convert("<div>a<" + name + ">" + content + "</" + name + ">c</div>");
    // Only the start is compared, because what follows differs by element: a heading puts hashes
    // before the "b", a quote puts ">".
    EXPECT_EQ(markdown.substr(0, 3), "a\n\n") << markdown;
  }
  // The counterpart to the loop: a converter that split at every element would pass all of the
  // above, so inline elements must leave the div one paragraph.
  EXPECT_EQ(HtmlToMarkdown::convert("<div>a<span>b</span><img src=\"i\">c</div>"), "ab![](i)c");
}

}  // namespace
}  // namespace ls
