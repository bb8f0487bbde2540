/*
 * Exercises how the article store replaces the content of an article it already holds: by a new
 * capture, by a repair of its images and by text entered by hand. The fixture stores one article
 * of known readable length and then moves the clock, so a test can tell a time the update wrote
 * from one it left alone. A capture passes a gate on length and quality before it is written, and
 * a refusal is a returned outcome. A missing article or a failing database throws instead, except
 * that the image repair reports a missing article as an outcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/database_error.h"
#include "core/records/radov_iruzi.h"
#include "tests/core/storage/database_test_fixture.h"

namespace ls {
namespace {

using storage_test::articleInput;
using storage_test::ArticleStoreTest;
using storage_test::exec;
using storage_test::kT0;
using storage_test::text;

// With the default word each paragraph adds 4 readable characters and 11 of HTML, so the count
// alone sets which side of the length gate a capture falls on.
std::string paragraphs(int count, const std::string& word = "word") {
  std::string html;
  for (int i = 0; i < count; ++i) html += "<p>" + word + "</p>";
  return html;
}

// The counts 123 and 45 do not match the eight-character text, so a store that recounted them
// would show up in the tests. No page count is set here.
ArticleStore::ImportUpdate updateWith(const std::string& html, const std::string& sourceUrl = "https://example.com/b") {
  ArticleStore::ImportUpdate update;
  update.title = "新标题";
  update.sourceUrl = sourceUrl;
  update.content = "new text";
  update.contentHtml = html;
  update.characterCount = 123;
  update.wordCount = 45;
  update.qualityStatus = ImportQualityStatus::ok;
  return update;
}

// An exception of another type passes through the catch and fails the test in GoogleTest itself.
// ADD_FAILURE records the failure when the operation returns normally.
template <class F>
void expectError(F&& operation, const RadovIruzi& expected) {
  try {
    operation();
    ADD_FAILURE() << "expected " << expected.what();
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error, expected);
    EXPECT_STREQ(error.what(), expected.what());
  }
}

class ArticleStoreImportTest : public ArticleStoreTest {
 protected:
  void SetUp() override {
    auto input = articleInput();
    input.contentHtml = paragraphs(10);  // 40 readable characters
    input.pageCount = 3;
    input.sourceUrlDedup = "dedup";
    id = store.create(input).id;
    // From here on a write is stamped kT0 plus five minutes, while the creation time stays kT0.
    clock->advance(std::chrono::minutes(5));
  }
  std::int64_t id = 0;
};

// The floor is 32 because the stored article has 40 readable characters and a capture must keep
// four fifths of them. Seven paragraphs give 28.
TEST_F(ArticleStoreImportTest, ShorterCaptureIsRefusedAndNothingChanges) {
  const Article before = *store.get(id);
  const auto outcome = store.updateImportWithOutcome(id, updateWith(paragraphs(7)));  // 28 < 32
  EXPECT_FALSE(outcome.replacementAccepted);
  EXPECT_TRUE(outcome.retainedOriginal());
  EXPECT_EQ(outcome.article, before);
  ASSERT_TRUE(outcome.rejection.has_value());
  EXPECT_EQ(outcome.rejection->reason, ContentUpgradeRejectionReason::readableBodyTooShort);
  EXPECT_EQ(outcome.rejection->metrics.minimumNewReadableCharacters, 32);
  EXPECT_EQ(store.get(id), before);
  // The plain variant neither throws nor reports the refusal: it hands back the unchanged article,
  // so a caller that needs to know must use the variant with an outcome.
  EXPECT_EQ(store.updateImport(id, updateWith(paragraphs(7))), before);
}

TEST_F(ArticleStoreImportTest, AcceptedCaptureReplacesTheContentOnly) {
  const auto outcome = store.updateImportWithOutcome(id, updateWith(paragraphs(8)));  // 32: just enough
  ASSERT_TRUE(outcome.replacementAccepted);
  EXPECT_FALSE(outcome.rejection.has_value());
  const Article& article = outcome.article;
  EXPECT_EQ(article.title, "新标题");
  EXPECT_EQ(article.sourceUrl, "https://example.com/b");
  EXPECT_EQ(article.characterCount, 123);
  EXPECT_EQ(article.wordCount, 45);
  // The lengths come from the texts themselves: "new text" has 8 characters, and eight paragraphs
  // of 11 make 88.
  EXPECT_EQ(article.contentLength, 8);
  EXPECT_EQ(article.htmlLength, 88);
  EXPECT_EQ(article.pageCount, 3);
  EXPECT_EQ(article.createdAt, kT0);
  EXPECT_EQ(article.updatedAt, kT0 + std::chrono::minutes(5));
  EXPECT_EQ(article.lastImportedAt, kT0 + std::chrono::minutes(5));
  // The source address changed to the update's, yet the duplicate key stays the one stored at
  // creation.
  EXPECT_EQ(text(writer, "SELECT source_url_dedup FROM articles WHERE id = ?", {id}), "dedup");
}

// Twenty paragraphs clear the length gate, so quality alone can refuse this capture. The assessor
// warns about the new text and not the stored one, which makes it a step down from ok to
// needsReview. The update itself claims ok, but the rejection carries the assessor's verdict.
TEST_F(ArticleStoreImportTest, QualityDowngradeIsRefusedThroughTheGate) {
  auto gated = storeWith([](const QualityAssessmentInput& input) {
    ImportQualityAssessment result;
    if (input.text == "new text") result.importWarnings = {ImportWarning::appShell};
    result.qualityStatus = qualityStatusForWarnings(result.importWarnings);
    return result;
  });
  const auto outcome = gated.updateImportWithOutcome(id, updateWith(paragraphs(20)));
  ASSERT_TRUE(outcome.rejection.has_value());
  EXPECT_EQ(outcome.rejection->reason, ContentUpgradeRejectionReason::qualityDowngrade);
  EXPECT_EQ(outcome.rejection->metrics.newQualityStatus, ImportQualityStatus::needsReview);
}

TEST_F(ArticleStoreImportTest, MissingArticles) {
  const auto notFound = RadovIruzi::notFound("article 42");
  expectError([&] { store.updateImportWithOutcome(42, updateWith(paragraphs(20))); }, notFound);
  expectError([&] { store.updateImport(42, updateWith(paragraphs(20))); }, notFound);
  expectError([&] { store.markImportReadable(42); }, notFound);
  expectError([&] { store.setManualContent(42, "t", "c", "<p>c</p>", ImportQualityStatus::ok, {}); }, notFound);
  // A repair finds its row by the state it expects, so an absent article gives the same answer as
  // one changed in the meantime, and nothing is thrown.
  EXPECT_EQ(store.updateImageLocalizationRepair(42, "", ImportQualityStatus::ok, {}, {"<p>x</p>", ImportQualityStatus::ok, {}}),
            ArticleStore::ImageLocalizationRepairOutcome::staleOrMissing);
}

TEST_F(ArticleStoreImportTest, ImageRepairWritesOnlyOverTheExpectedState) {
  store.markImportReadable(id);
  // Warnings are stored as a JSON array, and the order written here matters to the comparisons
  // below.
  exec(writer, "UPDATE articles SET import_warnings = '[\"missing_images\",\"short_text\"]', quality_status = 'needs_review'");
  const std::string html = paragraphs(10);
  const ArticleStore::ImageLocalizationRepair repair{"<p>local</p>", ImportQualityStatus::ok, {}};
  using Outcome = ArticleStore::ImageLocalizationRepairOutcome;
  const auto lastImported = store.get(id)->lastImportedAt;

  // The same two warnings in the other order count as a different state, so the repair is turned
  // away.
  EXPECT_EQ(store.updateImageLocalizationRepair(id, html, ImportQualityStatus::needsReview,
                                                {ImportWarning::shortText, ImportWarning::missingImages}, repair),
            Outcome::staleOrMissing);
  // One trailing space in the expected HTML is enough to make it stale.
  EXPECT_EQ(store.updateImageLocalizationRepair(id, html + " ", ImportQualityStatus::needsReview,
                                                {ImportWarning::missingImages, ImportWarning::shortText}, repair),
            Outcome::staleOrMissing);
  EXPECT_EQ(store.get(id)->contentHtml, html);

  clock->advance(std::chrono::minutes(1));
  EXPECT_EQ(store.updateImageLocalizationRepair(id, html, ImportQualityStatus::needsReview,
                                                {ImportWarning::missingImages, ImportWarning::shortText}, repair),
            Outcome::accepted);
  const Article article = *store.get(id);
  EXPECT_EQ(article.contentHtml, "<p>local</p>");
  EXPECT_EQ(article.htmlLength, 12);
  EXPECT_EQ(article.qualityStatus, ImportQualityStatus::ok);
  EXPECT_TRUE(article.importWarnings.empty());
  // A repair is not an import: it moves updatedAt, to six minutes after kT0 (five from SetUp, one
  // from this test), and leaves lastImportedAt.
  EXPECT_EQ(article.lastImportedAt, lastImported);
  EXPECT_EQ(article.updatedAt, kT0 + std::chrono::minutes(6));
}

TEST_F(ArticleStoreImportTest, MarkImportReadableClearsTheWarnings) {
  exec(writer, "UPDATE articles SET import_warnings = '[\"bad_title\"]', quality_status = 'needs_review'");
  const Article article = store.markImportReadable(id);
  EXPECT_EQ(article.qualityStatus, ImportQualityStatus::ok);
  EXPECT_TRUE(article.importWarnings.empty());
  // The cleared warnings are stored as an empty JSON array rather than NULL; a NULL would make the
  // whole concatenation NULL.
  EXPECT_EQ(text(writer, "SELECT quality_status || import_warnings FROM articles"), "ok[]");
}

// Characters and words as every import and the statistics' clean-up count them, from the HTML's
// readable text; the lengths are the texts' own.
TEST_F(ArticleStoreImportTest, ManualContentIsCountedAsEveryImportCounts) {
  const Article article = store.setManualContent(id, "手动", "你好 world", "<p>你好 world</p>",
                                                 ImportQualityStatus::needsReview, {ImportWarning::badTitle});
  // Seven characters are the two Han characters and the five letters, without the space. Each Han
  // character counts as a word, which with "world" makes three. The content length of 8 includes
  // the space, and the tags add 7 for the HTML length of 15.
  EXPECT_EQ(article.characterCount, 7);
  EXPECT_EQ(article.wordCount, 3);
  EXPECT_EQ(article.contentLength, 8);
  EXPECT_EQ(article.htmlLength, 15);
  EXPECT_EQ(article.sourceUrl, "https://example.com/a");
  EXPECT_EQ(article.importWarnings, std::vector<ImportWarning>{ImportWarning::badTitle});
  EXPECT_EQ(article.lastImportedAt, kT0 + std::chrono::minutes(5));
}

TEST_F(ArticleStoreImportTest, FailedWriteKeepsTheRow) {
  const Article before = *store.get(id);
  // The trigger aborts any update of the table, so both calls fail inside the database. The
  // capture has 80 readable characters and passes the length gate, which lets it get as far as the
  // write.
  exec(writer, "CREATE TRIGGER refuse BEFORE UPDATE ON articles BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(store.setManualContent(id, "t", "c", "<p>c</p>", ImportQualityStatus::ok, {}), DatabaseError);
  EXPECT_THROW(store.updateImport(id, updateWith(paragraphs(20))), DatabaseError);
  EXPECT_EQ(store.get(id), before);
}

}  // namespace
}  // namespace ls
