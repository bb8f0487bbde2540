// The global search's rules: where the query is found (case and canonical equivalence, whole
// characters), the snippet and jump excerpt around it, the two sections and one search's results.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/search/global_search_presentation.h"
#include "core/knowledge/knowledge_chunk.h"

namespace ls {
namespace {

using P = GlobalSearchPresentation;

// Repeats whole units, not bytes: repeat("前", 80) is 80 characters but 240 bytes in UTF-8. A count
// of 0 or less gives an empty string.
std::string repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// One row of the table below. The name becomes the last part of the gtest name, so it must be
// unique and hold just letters, digits and underscores; a blank or a hyphen there stops the test
// program at registration.
struct SnippetCase {
  const char* name;
  std::string query;
  std::string text;
  std::string snippet;
};

class SnippetTest : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(SnippetTest, Snippet) {
  EXPECT_EQ(P::snippet(GetParam().query, GetParam().text, P::snippetRadius), GetParam().snippet);
}

// One character on either side of the limit: 70 before and after the match still fit the window,
// 71 lose one on each side and gain an ellipsis there.
const std::string k70 = repeat("a", 70), k71 = repeat("a", 71);

INSTANTIATE_TEST_SUITE_P(
    Cases, SnippetTest,
    ::testing::Values(
        SnippetCase{"CapitalQueryFindsSmallLetters", "READING", "slow reading habits", "slow reading habits"},
        SnippetCase{"SmallQueryFindsCapitals", "reading", "SLOW READING", "SLOW READING"},
        SnippetCase{"BlanksAroundTheQueryDoNotCount", " \n reading\t", "slow reading", "slow reading"},
        SnippetCase{"SeventyCharactersOnEachSideNoEllipsis", "X", k70 + "X" + k70, k70 + "X" + k70},
        SnippetCase{"SeventyOneCharactersOnEachSideGetEllipses", "X", k71 + "X" + k71,
                    "\u2026" + k70 + "X" + k70 + "\u2026"},
        SnippetCase{"LeadingBlanksOfTheWindowGoButTheEllipsisStays", "X", "b" + repeat(" ", 70) + "X",
                    "\u2026X"},
        SnippetCase{"WordsApartAreNoMatchAndTheShortTextComesWhole", "slow habits", " slow reading habits ",
                    " slow reading habits "},
        SnippetCase{"NoMatchExactly140CharactersUnchanged", "zzz", repeat("b", 140), repeat("b", 140)},
        SnippetCase{"NoMatch141CharactersCutTo140", "zzz", repeat("b", 141), repeat("b", 140) + "\u2026"},
        SnippetCase{"EmptyQueryIsTheStartOfTheText", "  ", "text", "text"},
        SnippetCase{"PrecomposedQueryFindsDecomposedText", "caf\u00e9", "le cafe\u0301 noir", "le cafe\u0301 noir"},
        SnippetCase{"AccentsAreNotFolded", "cafe", "caf\u00e9", "caf\u00e9"},
        SnippetCase{"WidthIsNotFolded", "ＡＩ", "AI", "AI"},
        SnippetCase{"APartOfACharacterIsNoMatch", "e", "\u00e9" + repeat("b", 141), repeat("b", 0) + "\u00e9" + repeat("b", 139) + "\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

// 前 and 后 take three bytes each. With 80 of them on each side, 50 must remain on each side; a
// radius of 50 bytes would leave 16 characters and cut through the next.
TEST(GlobalSearchRulesTest, RadiiCountCharactersNotBytes) {
  const std::string before = repeat("前", 80), after = repeat("后", 80);
  const auto needle = P::jumpNeedle("阅读", before + "阅读" + after, P::jumpRadius);
  ASSERT_TRUE(needle);
  EXPECT_EQ(*needle, repeat("前", 50) + "阅读" + repeat("后", 50));
  // Emoji with modifiers are one character each.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // One family is five code points, three people and two joiners. Radius 2 keeps two whole
  // families of the three before the "x"; after it there is just one, so the window ends with the
  // text.
  EXPECT_EQ(P::jumpNeedle("x", repeat(family, 3) + "x" + family, 2), repeat(family, 2) + "x" + family);
}

// Where the snippet falls back to the start of the text, the jump excerpt is nullopt for an empty
// query or one not found as a single run. Its window also keeps the blanks at its edges, which the
// snippet trims.
TEST(GlobalSearchRulesTest, JumpExcerptIsTheUntrimmedWindowOrNothing) {
  EXPECT_EQ(P::jumpNeedle("mid", "  mid  ", P::jumpRadius), std::optional<std::string>("  mid  "));
  EXPECT_EQ(P::jumpNeedle("two words", "two and words", P::jumpRadius), std::nullopt);
  EXPECT_EQ(P::jumpNeedle("", "text", P::jumpRadius), std::nullopt);
}

// Sets what these tests look at; the chunk's other fields keep their defaults.
KnowledgeChunk chunk(std::int64_t id, std::int64_t articleId, KnowledgeChunkKind kind, std::string content) {
  KnowledgeChunk c;
  c.id = id;
  c.articleId = articleId;
  c.kind = kind;
  c.content = std::move(content);
  return c;
}

TEST(GlobalSearchRulesTest, SectionsFollowTheKindsAndNeverShowEmpty) {
  using K = KnowledgeChunkKind;
  EXPECT_EQ(P::section(K::articleSummary), GlobalSearchSection::articles);
  EXPECT_EQ(P::section(K::articleBody), GlobalSearchSection::articles);
  for (K kind : {K::highlight, K::note, K::aiQA}) EXPECT_EQ(P::section(kind), GlobalSearchSection::excerpts);
  EXPECT_EQ(toRaw(GlobalSearchSection::articles), "文章");
  EXPECT_EQ(toRaw(GlobalSearchSection::excerpts), "摘抄");

  const auto titles = [](std::int64_t id) -> std::optional<std::string> { return "标题" + std::to_string(id); };
  // Both kinds belong to the excerpts, so one section comes back, not an empty articles section
  // before it.
  const auto excerptsOnly = P::buildSections("读", {chunk(1, 1, K::note, "读书"), chunk(2, 1, K::aiQA, "读")}, titles);
  ASSERT_EQ(excerptsOnly.size(), 1u);
  EXPECT_EQ(excerptsOnly[0].section, GlobalSearchSection::excerpts);
  EXPECT_TRUE(P::buildSections("读", {}, titles).empty());
}

TEST(GlobalSearchRulesTest, OneSearchListsArticlesFirstInHitOrderAndSkipsMissingArticles) {
  using K = KnowledgeChunkKind;
  // Counts title lookups: four hits over three articles must cost three, although article 1 has
  // two hits.
  int reads = 0;
  const auto titles = [&reads](std::int64_t id) -> std::optional<std::string> {
    ++reads;
    if (id == 2) return std::nullopt;
    return "标题" + std::to_string(id);
  };
  // The highlight leads the hits, yet the articles section comes first and holds 11 before 30, as
  // the hits do. Hit 20 goes because its article has no title to read. Hit 30 stays although its
  // text lacks the query: it shows its whole short text and has no jump excerpt.
  const auto sections = P::buildSections(
      "Reading",
      {chunk(10, 1, K::highlight, "deep reading"), chunk(11, 1, K::articleBody, "reading body"),
       chunk(20, 2, K::articleBody, "reading gone"), chunk(30, 3, K::articleSummary, "no match here")},
      titles);
  EXPECT_EQ(reads, 3) << "one read per article";
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].section, GlobalSearchSection::articles);
  ASSERT_EQ(sections[0].results.size(), 2u);
  EXPECT_EQ(sections[0].results[0].id, 11);
  EXPECT_EQ(sections[0].results[0].articleTitle, "标题1");
  EXPECT_EQ(sections[0].results[0].jumpExcerpt, std::optional<std::string>("reading body"));
  EXPECT_EQ(sections[0].results[1].id, 30);
  EXPECT_EQ(sections[0].results[1].snippet, "no match here");
  EXPECT_EQ(sections[0].results[1].jumpExcerpt, std::nullopt);
  ASSERT_EQ(sections[1].results.size(), 1u);
  EXPECT_EQ(sections[1].results[0].id, 10);

  // A lookup that throws is not the same as a missing article: nullopt skips the hit, an exception
  // leaves buildSections, so a failed read cannot pass for a search without results.
  const auto failing = [](std::int64_t) -> std::optional<std::string> { throw std::runtime_error("disk"); };
  EXPECT_THROW(P::buildSections("x", {chunk(1, 1, K::note, "x")}, failing), std::runtime_error);
}

}  // namespace
}  // namespace ls
