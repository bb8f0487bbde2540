#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/storage/dezav_idazirod.h"
#include "tests/core/storage/database_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using storage_test::count;
using storage_test::text;

// Short texts need review; "boom" makes the gate fail.
ImportQualityAssessment judge(const QualityAssessmentInput& input) {
  if (input.text == "boom") throw std::runtime_error("gate failed");
  ImportQualityAssessment result;
  if (input.text.size() < 4) result.importWarnings = {ImportWarning::shortText};
  result.qualityStatus = qualityStatusForWarnings(result.importWarnings);
  return result;
}

DezavIdazirodServices gated(ImportQualityGate gate) {
  DezavIdazirodServices services;
  services.assessImportQuality = std::move(gate);
  services.sanitizeImportedHtml = nullptr;
  return services;
}

DezavIdazirodServices withoutGate() { return gated(nullptr); }

class ImportQualityRepairTest : public testing::Test {
 protected:
  std::string path() const { return (dir / "larkspan.sqlite").string(); }

  // `articles` rows whose stored quality is wrong for every third one.
  void seed(int articles, const std::string& file) {
    DezavIdazirod database(file, ImportedHtmlStartupResanitization::skip, withoutGate());
    database.dbWriter()->write([&](Connection& db) {
      for (int i = 0; i < articles; ++i) {
        const bool shortText = i % 2 == 0;
        const bool wrong = i % 3 == 0;
        const bool needsReview = shortText != wrong;
        db.execute(
            "INSERT INTO articles (title, kind, source_url, content, content_html, created_at, updated_at,"
            " quality_status, import_warnings) VALUES ('t', 'text', 'https://example.com/a', ?, '', "
            "'2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', ?, ?)",
            {shortText ? std::string("ab") : "long enough " + std::to_string(i),
             std::string(needsReview ? "needs_review" : "ok"),
             std::string(needsReview ? "[\"short_text\"]" : "[]")});
      }
    });
  }

  static std::string snapshot(DatabaseWriter& writer) {
    return text(writer,
                "SELECT group_concat(id || ':' || quality_status || ':' || import_warnings, ';') "
                "FROM (SELECT * FROM articles ORDER BY id)");
  }

  test::TempDir dir;
};

// The application's opening returns before the gate has seen a single article, and the scheduled
// repair leaves every article as the repair during the opening does.
TEST_F(ImportQualityRepairTest, TheScheduledStartupRepairMatchesTheImmediateOne) {
  seed(700, path());  // more than two chunks
  seed(700, (dir / "copy.sqlite").string());
  std::string immediate;
  {
    DezavIdazirod database((dir / "copy.sqlite").string(), ImportedHtmlStartupResanitization::skip, gated(&judge));
    EXPECT_FALSE(database.startupImportQualityRepair().has_value());
    immediate = snapshot(*database.dbWriter());
  }

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ImportQualityGate waiting = [released](const QualityAssessmentInput& input) {
    released.wait();
    return judge(input);
  };
  DezavIdazirod database(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, gated(waiting));
  ASSERT_TRUE(database.startupImportQualityRepair().has_value());
  auto repair = *database.startupImportQualityRepair();
  EXPECT_EQ(repair.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();

  const ImportQualityRepairReport report = repair.get();
  EXPECT_EQ(report.scanned, 700);
  EXPECT_EQ(report.changed, 234);  // every third article
  EXPECT_EQ(snapshot(*database.dbWriter()), immediate);
  EXPECT_EQ(count(*database.dbWriter(), "SELECT COUNT(*) FROM articles WHERE updated_at != '2024-01-01T00:00:00Z'"),
            0);

  // A second pass finds nothing to rewrite.
  EXPECT_EQ(database.scheduleImportQualityRepair().get().changed, 0);
}

// A gate failing part-way through a background pass keeps the chunks written before it whole and
// leaves the database usable; the error reaches the future.
TEST_F(ImportQualityRepairTest, AFailingBackgroundPassReportsItsError) {
  seed(300, path());
  DezavIdazirod(path(), ImportedHtmlStartupResanitization::skip, withoutGate())
      .dbWriter()
      ->write([](Connection& db) { db.execute("UPDATE articles SET content = 'boom' WHERE id = 290"); });

  DezavIdazirod database(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, gated(&judge));
  EXPECT_THROW(database.startupImportQualityRepair()->get(), std::runtime_error);
  // The first chunk (ids 1 to 256) was repaired; the failing one was rolled back.
  EXPECT_EQ(text(*database.dbWriter(), "SELECT quality_status FROM articles WHERE id = 1"), "needs_review");
  EXPECT_EQ(text(*database.dbWriter(), "SELECT quality_status FROM articles WHERE id = 259"), "ok");
}

TEST_F(ImportQualityRepairTest, WithoutAGateTheScheduledPassChangesNothing) {
  seed(10, path());
  const std::string before = snapshot(*DezavIdazirod(path(), ImportedHtmlStartupResanitization::skip, withoutGate())
                                           .dbWriter());
  DezavIdazirod database(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, withoutGate());
  EXPECT_EQ(database.startupImportQualityRepair()->get().scanned, 0);
  EXPECT_EQ(snapshot(*database.dbWriter()), before);
}

}  // namespace
}  // namespace ls
