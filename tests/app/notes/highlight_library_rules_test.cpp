/*
 * Checks the pure rules behind the highlight library, with no model and no services: search,
 * topics, row actions, empty states, article order, openable sources and status texts. Most tests
 * build bare items, set only the fields a rule reads, and compare the result with a literal. The
 * last two tests cover Markdown for display: sizes derived from a typography, and the blocks that
 * a table, a list or front matter turns into.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/notes/highlight_library_presentation.h"
#include "app/ui/markdown_renderer.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// Leaves all else at its default, so each test shows just the fields its rule depends on.
HighlightLibraryItem item(std::int64_t id, std::int64_t articleId) {
  HighlightLibraryItem made;
  made.highlight.id = id;
  made.highlight.articleId = articleId;
  return made;
}

TEST(HighlightLibraryRules, Search) {
  HighlightLibraryItem a = item(1, 1);
  a.highlight.excerpt = "alpha beta";
  a.highlight.note = "see kafka later";
  a.articleSourceUrl = "https://Example.com/Path";
  HighlightLibraryItem ai = item(2, 1);
  ai.highlight.note = "【AI 摘抄】答";
  ai.highlight.topic = "AI 回答";
  ai.articleTopic = "经济";
  struct Case {
    const HighlightLibraryItem* item;
    const char* query;
    bool matches;
  };
  // Queries are trimmed and compared without regard to case, and a blank one matches. "beta see"
  // would need the end of the excerpt joined to the start of the note, so a match must lie within
  // one field. The AI excerpt is found by its own topic and by its article's.
  const Case cases[] = {
      {&a, " \n KAFKA \t\n", true},  {&a, " \n ", true},          {&a, "alpha beta", true},
      {&a, "beta see", false},       {&a, "example.com/path", true}, {&ai, "ai 回答", true},
      {&ai, "经济", true},           {&ai, "金融", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HighlightLibrarySearchPresentation::matches(*c.item, c.query), c.matches) << c.query;
}

TEST(HighlightLibraryRules, TopicsActionsAndEmptyStates) {
  HighlightLibraryItem ai = item(1, 1);
  ai.highlight.note = "【AI 摘抄】x";
  ai.highlight.topic = "AI 回答";
  ai.articleTopic = "经济";
  HighlightLibraryItem plain = item(2, 2);
  // Without the AI mark in the note, the highlight's own topic is passed over for the article's.
  plain.highlight.topic = "ignored";
  plain.articleTopic = "阅读";
  HighlightLibraryItem none = item(3, 3);
  EXPECT_EQ(HighlightLibraryPresentation::displayTopic(ai), "AI 回答");
  EXPECT_EQ(HighlightLibraryPresentation::displayTopic(plain), "阅读");
  // The repeated item adds one entry, the item without a topic adds none, and the AI topic leads
  // although it was given second.
  EXPECT_EQ(HighlightLibraryPresentation::topicMenuEntries({plain, ai, none, plain}),
            (std::vector<std::string>{"AI 回答", "阅读"}));

  using Kind = HighlightLibraryRowActionKind;
  auto kinds = [](const std::vector<HighlightLibraryRowAction>& actions) {
    std::vector<std::string> labels;
    for (const auto& action : actions) labels.push_back(action.label);
    return labels;
  };
  // The first argument says whether there is a source to open, the second whether the highlight
  // was exported before. The open action comes third, so index 2 below exists only with a source.
  EXPECT_EQ(kinds(HighlightLibraryRowPresentation::actions(false, false)),
            (std::vector<std::string>{"回到原文", "导出到 Obsidian"}));
  EXPECT_EQ(kinds(HighlightLibraryRowPresentation::actions(true, true)),
            (std::vector<std::string>{"回到原文", "再次导出", "打开来源"}));
  EXPECT_EQ(HighlightLibraryRowPresentation::actions(true, false)[2].kind, Kind::openSource);

  // The first argument says whether the library holds anything, the second whether filters are
  // active. An empty library wins over active filters, and no state is chosen when there are items
  // and no filters.
  EXPECT_EQ(HighlightLibraryEmptyStateContent::choose(false, true), HighlightLibraryEmptyStateContent::emptyLibrary());
  EXPECT_EQ(HighlightLibraryEmptyStateContent::choose(true, true)->primaryActionLabel, "清空筛选");
  EXPECT_EQ(HighlightLibraryEmptyStateContent::choose(true, false), std::nullopt);
  // A search of blanks alone does not count as a filter.
  EXPECT_FALSE(HighlightLibraryPresentation::hasActiveFilters(" \n", ""));
}

TEST(HighlightLibraryRules, ArticleOrderFollowsTheNewestListedHighlight) {
  const Timestamp ten = *parseTimestamp("2026-03-10T10:00:00Z");
  const Timestamp twelve = *parseTimestamp("2026-03-10T12:00:00Z");
  HighlightLibraryItem a = item(6, 1);
  a.exportedAt = ten;
  HighlightLibraryItem b = item(5, 2);  // never exported
  HighlightLibraryItem c = item(4, 3);
  c.exportedAt = twelve;
  HighlightLibraryItem bOlder = item(3, 2);  // an older highlight of b was exported
  bOlder.exportedAt = twelve;
  // Article 3 was exported at twelve and article 1 at ten, so they come in that order. Article 2
  // goes last because its first listed highlight, 5, was never exported. If the export of its
  // older highlight 3 counted, it would tie with article 3.
  EXPECT_EQ(HighlightLibraryPresentation::sortedArticleIds({&a, &b, &c, &bOlder}), (std::vector<std::int64_t>{3, 1, 2}));
}

TEST(HighlightLibraryRules, SourcesOpenOnlyOverTheWeb) {
  struct Case {
    const char* source;
    std::optional<std::string> opened;
  };
  // Surrounding blanks are cut from the address before it is opened. Anything that is not http or
  // https, blank text included, yields nothing to open.
  const Case cases[] = {
      {"  https://example.com/a \n", "https://example.com/a"},
      {"http://example.com", "http://example.com"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) {
    HighlightLibraryItem it = item(1, 1);
    it.articleSourceUrl = c.source;
    EXPECT_EQ(HighlightLibraryPresentation::openableSource(it), c.opened) << c.source;
  }
}

TEST(HighlightLibraryRules, StatusTextsAndCards) {
  using namespace HighlightLibraryPresentation;
  EXPECT_EQ(singleExportStatus(false, false), "已导出");
  EXPECT_EQ(singleExportStatus(false, true), "已重新导出");
  // A failure outranks the wording for a repeated export.
  EXPECT_EQ(singleExportStatus(true, true), "导出失败");
  EXPECT_EQ(batchHighlightStatus(3, 0), "已导出 3 条");
  EXPECT_EQ(batchHighlightStatus(2, 1), "已导出 2 条，1 条失败");
  EXPECT_EQ(articlePackageStatus(4, 1), "已生成 4 个文章包，1 个失败");
  EXPECT_EQ(articlePackageStatus(0, 0), "已生成 0 个文章包");
  EXPECT_EQ(cardCount(10), "10 条摘抄");
  // A card shows up to three excerpts, so the line appears from the fourth on and counts the rest:
  // 10 - 3 = 7.
  EXPECT_EQ(cardMoreLine(3), std::nullopt);
  EXPECT_EQ(cardMoreLine(4), "还有 1 条…");
  EXPECT_EQ(cardMoreLine(10), "还有 7 条…");
}

TEST(MarkdownTypography, DerivedSizes) {
  const MarkdownTypography t{11, 2, 8, 6, 10, 4};
  EXPECT_EQ(t.headingTopSpace(3), 8);
  EXPECT_DOUBLE_EQ(t.headingBottomSpace(3), 7);
  EXPECT_EQ(t.headingTopSpace(2), 6);
  EXPECT_EQ(t.smallFontSize(), 11);
  // Heading sizes fall with the level, from 16 at level 1 down to 11 at level 5, the same as the
  // small font.
  EXPECT_EQ(t.headingFontSize(1), 16);
  EXPECT_EQ(t.headingFontSize(5), 11);
  const auto blocks = markdownViewBlocks("| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |\n\n7. seven\n8. eight");
  ASSERT_EQ(blocks.size(), 2);
  const auto table = blocks[0].toMap();
  // The widest row sets the column count. The header has two cells and the last row one, but the
  // first row has three, so the others are padded to three.
  EXPECT_EQ(table["columns"], 3);
  EXPECT_EQ(table["header"].toList().size(), 3);
  EXPECT_EQ(table["rows"].toList()[1].toList().size(), 3);
  EXPECT_EQ(blocks[1].toMap()["items"].toList().size(), 2);
}

// An exported note's front matter shows as its lines; without the closing line, or read as
// plain Markdown, nothing is taken out.
TEST(MarkdownTypographyTest, ANotesFrontMatterKeepsItsLines) {
  // A null code means the note must read just as plain Markdown does, and the block count is then
  // not looked at.
  struct Row {
    const char* note;
    bool frontMatter;
    const char* code;  // the first block's, when it is a code block
    int blocks;
  };
  // The first note gives three blocks: front matter, heading and paragraph. Its code keeps both
  // dashed lines but not the line break after the closing one, and Windows line ends inside it
  // stay as they are. The closing line may also end the note. The last two rows lack a closing
  // line or do not ask for front matter.
  for (const Row& row : std::vector<Row>{
           {"---\ntitle: \"慢阅读\"\ntags:\n  - 阅读\n---\n\n# 慢阅读\n\n正文", true,
            "---\ntitle: \"慢阅读\"\ntags:\n  - 阅读\n---", 3},
           {"---\r\ntitle: a\r\n---\r\n正文", true, "---\r\ntitle: a\r\n---", 2},
           {"---\ntitle: a\n---", true, "---\ntitle: a\n---", 1},
           {"---\ntitle: a\n\n正文", true, nullptr, -1},
           {"---\ntitle: a\n---\n正文", false, nullptr, -1},
       }) {
    SCOPED_TRACE(row.note);
    const auto blocks = markdownViewBlocks(row.note, row.frontMatter);
    if (!row.code) {
      EXPECT_EQ(blocks, markdownViewBlocks(row.note)) << "read as plain Markdown";
      continue;
    }
    // Stops the test here on a wrong count, so the first block is not read from an empty list.
    ASSERT_EQ(blocks.size(), row.blocks);
    EXPECT_EQ(blocks[0].toMap()["kind"].toString(), "codeBlock");
    EXPECT_EQ(blocks[0].toMap()["code"].toString(), QString::fromUtf8(row.code));
  }
}

}  // namespace
}  // namespace ls
