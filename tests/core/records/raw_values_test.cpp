/*
 * Checks how record enums map to their raw words and back. Each table of values and words goes to
 * expectRawTable, which holds it against allCases, toRaw, fromRaw and the JSON coding. For an
 * unknown word fromRaw returns no value and JSON decoding throws, while fromRawOrDefault returns a
 * fixed case for each enum. Import warnings also have their blocking flag checked.
 */
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/records/ai_conversation_message.h"
#include "core/records/article.h"
#include "core/records/knowledge_base_entry.h"
#include "core/records/reading_event.h"

namespace ls {
namespace {

// One table row: an enum case and the exact word it is stored as.
template <class E>
struct RawCase {
  E value;
  std::string raw;
};

// The table must list every case in declaration order; each raw text must round-trip through
// toRaw/fromRaw and JSON, and near misses must be rejected.
template <class E>
void expectRawTable(const std::vector<RawCase<E>>& table) {
  auto cases = allCases<E>();
  // Stops here on a mismatch, because the loop indexes both lists together. It also fails when an
  // enum gains a case that its table does not list.
  ASSERT_EQ(cases.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    SCOPED_TRACE(row.raw);
    // Comparing by position is what enforces the declaration order.
    EXPECT_EQ(cases[i], row.value);
    EXPECT_EQ(toRaw(row.value), row.raw);
    // fromRaw returns an optional, so an unrecognised word fails this comparison instead of being
    // dereferenced.
    EXPECT_EQ(fromRaw<E>(row.raw), row.value);
    EXPECT_EQ(Json(row.value), Json(row.raw));
    EXPECT_EQ(Json(row.raw).template get<E>(), row.value);

    std::string capitalised = row.raw;
    // Turns "pdf" into "Pdf". The cast to unsigned char is needed because std::toupper is
    // undefined for negative char values.
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    // For "pdf" these are "Pdf", "pdf " and " pdf": matching neither folds case nor trims spaces.
    for (const std::string& nearMiss : {capitalised, row.raw + " ", " " + row.raw}) {
      SCOPED_TRACE("near miss '" + nearMiss + "'");
      EXPECT_FALSE(fromRaw<E>(nearMiss).has_value());
      EXPECT_ANY_THROW(Json(nearMiss).template get<E>());
    }
  }
  EXPECT_FALSE(fromRaw<E>("").has_value());
  // A JSON number is refused, so 0 is not taken for the first case.
  EXPECT_ANY_THROW(Json(0).template get<E>());
}

TEST(RawValues, ArticleKind) {
  // The enum is named explicitly because it cannot be deduced from a braced list.
  expectRawTable<ArticleKind>({{ArticleKind::pdf, "pdf"}, {ArticleKind::text, "text"}});
}

TEST(RawValues, ImportQualityStatus) {
  expectRawTable<ImportQualityStatus>(
      {{ImportQualityStatus::ok, "ok"}, {ImportQualityStatus::needsReview, "needs_review"}});
}

TEST(RawValues, ReadingStatus) {
  // The case is spelled new_ because new is a C++ keyword; the stored word has no underscore.
  expectRawTable<ReadingStatus>(
      {{ReadingStatus::new_, "new"}, {ReadingStatus::started, "started"}, {ReadingStatus::closedLoop, "closed_loop"}});
}

TEST(RawValues, ReadingEventType) {
  expectRawTable<ReadingEventType>({{ReadingEventType::progress, "progress"},
                                    {ReadingEventType::focusLost, "focus_lost"},
                                    {ReadingEventType::idle, "idle"},
                                    {ReadingEventType::escapeSwitch, "escape_switch"},
                                    {ReadingEventType::manualCheckpoint, "manual_checkpoint"}});
}

TEST(RawValues, KnowledgeBaseExportStatus) {
  expectRawTable<KnowledgeBaseExportStatus>({{KnowledgeBaseExportStatus::notExported, "not_exported"},
                                             {KnowledgeBaseExportStatus::draft, "draft"},
                                             {KnowledgeBaseExportStatus::exported, "exported"}});
}

TEST(RawValues, AiConversationRole) {
  using Role = AiConversationMessage::Role;
  expectRawTable<Role>({{Role::user, "user"}, {Role::assistant, "assistant"}});
}

TEST(RawValues, ImportWarningOrderRawValuesAndBlocking) {
  struct Row {
    ImportWarning warning;
    std::string raw;
    bool blocking;
  };
  // Of the 13 warnings only shortReadableContent and fallbackUrlFetch do not block. A new warning
  // needs a row at its declared position, with its flag.
  const std::vector<Row> table = {
      {ImportWarning::shortText, "short_text", true},
      {ImportWarning::shortReadableContent, "short_readable_content", false},
      {ImportWarning::emptyDomText, "empty_dom_text", true},
      {ImportWarning::appShell, "app_shell", true},
      {ImportWarning::fallbackUrlFetch, "fallback_url_fetch", false},
      {ImportWarning::fetchFailed, "fetch_failed", true},
      {ImportWarning::badTitle, "bad_title", true},
      {ImportWarning::authWall, "auth_wall", true},
      {ImportWarning::extractorFailed, "extractor_failed", true},
      {ImportWarning::truncatedPreview, "truncated_preview", true},
      {ImportWarning::missingImages, "missing_images", true},
      {ImportWarning::partialVirtualDocument, "partial_virtual_document", true},
      {ImportWarning::emptyReaderSurface, "empty_reader_surface", true},
  };
  // Carries the rows over without the flag, so the shared table check can be used for this enum
  // too.
  std::vector<RawCase<ImportWarning>> raws;
  for (const Row& row : table) {
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(isBlocking(row.warning), row.blocking);
    raws.push_back({row.warning, row.raw});
  }
  expectRawTable(raws);
  // Adds a near miss the shared check does not try: that one capitalises only the first letter,
  // giving "Short_text".
  EXPECT_FALSE(fromRaw<ImportWarning>("Short_Text").has_value());
}

TEST(RawValues, UnknownStoredWordsTakeTheReadingDefault) {
  // Each word is tried on all six enums, so a word added here must not be a raw value of any of
  // them. "PDF" and "closed loop" show that close spellings are not repaired.
  for (const char* unknown : {"", "PDF", "Needs_Review", "bogus", "closed loop"}) {
    SCOPED_TRACE(unknown);
    // The default need not be the first declared case: ArticleKind lists pdf first but falls back
    // to text.
    EXPECT_EQ(fromRawOrDefault<ArticleKind>(unknown), ArticleKind::text);
    EXPECT_EQ(fromRawOrDefault<ImportQualityStatus>(unknown), ImportQualityStatus::ok);
    EXPECT_EQ(fromRawOrDefault<ReadingStatus>(unknown), ReadingStatus::new_);
    EXPECT_EQ(fromRawOrDefault<ReadingEventType>(unknown), ReadingEventType::progress);
    EXPECT_EQ(fromRawOrDefault<KnowledgeBaseExportStatus>(unknown), KnowledgeBaseExportStatus::notExported);
    EXPECT_EQ(fromRawOrDefault<AiConversationMessage::Role>(unknown), AiConversationMessage::Role::user);
  }
  // Known words are not overridden by the default.
  EXPECT_EQ(fromRawOrDefault<ArticleKind>("pdf"), ArticleKind::pdf);
  // As in the line above, each expected case differs from its enum's default, so a function that
  // always returned the default would fail.
  EXPECT_EQ(fromRawOrDefault<ImportQualityStatus>("needs_review"), ImportQualityStatus::needsReview);
  EXPECT_EQ(fromRawOrDefault<ReadingStatus>("closed_loop"), ReadingStatus::closedLoop);
  EXPECT_EQ(fromRawOrDefault<ReadingEventType>("idle"), ReadingEventType::idle);
  EXPECT_EQ(fromRawOrDefault<KnowledgeBaseExportStatus>("draft"), KnowledgeBaseExportStatus::draft);
  EXPECT_EQ(fromRawOrDefault<AiConversationMessage::Role>("assistant"), AiConversationMessage::Role::assistant);
}

}  // namespace
}  // namespace ls
