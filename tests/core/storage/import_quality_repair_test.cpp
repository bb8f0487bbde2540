#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/storage/dezav_idazirod.h"
#include "core/storage/stored_import_quality_recomputation.h"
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

DezavIdazirodServices ungated() { return gated(nullptr); }

class ImportQualityRepairTest : public testing::Test {
 protected:
  std::string path() const { return (dir / "larkspan.sqlite").string(); }

  // `articles` rows whose stored quality is wrong for every third one.
  void seed(int articles, const std::string& file) {
    DezavIdazirod database(file, ImportedHtmlStartupResanitization::skip, ungated());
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

  EXPECT_TRUE(report.completionRecorded);
}

// The repair records the version of the gate's rules it went through under: the next start does
// nothing, and another version, or a re-cleaning that changed an article, has it run again.
TEST_F(ImportQualityRepairTest, TheRepairRunsOnceForEachVersionOfTheGate) {
  seed(40, path());
  std::atomic<int> judged = 0;
  ImportQualityGate counting = [&judged](const QualityAssessmentInput& input) {
    ++judged;
    return judge(input);
  };
  const auto open = [&](std::string version) {
    auto services = gated(counting);
    services.importQualityGateVersion = std::move(version);
    return DezavIdazirod(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, services);
  };
  EXPECT_EQ(open("v1").startupImportQualityRepair()->get().changed, 14);
  EXPECT_EQ(judged.exchange(0), 40);

  const auto again = open("v1").startupImportQualityRepair()->get();
  EXPECT_TRUE(again.skippedCompletedVersion);
  EXPECT_EQ(judged.exchange(0), 0);
  // The stored-quality recomputation, which would judge every article the same way, is done too.
  EXPECT_EQ(recomputeStoredImportQualityIfNeeded(*open("v1").dbWriter(), counting, "startup"), std::nullopt);
  EXPECT_EQ(judged.exchange(0), 0);

  EXPECT_EQ(open("v2").startupImportQualityRepair()->get().scanned, 40);
  EXPECT_EQ(judged.exchange(0), 40);
  {
    // Opened as the tests and tools open it, in one transaction: also once.
    auto services = gated(counting);
    services.importQualityGateVersion = "v2";
    DezavIdazirod opened(path(), ImportedHtmlStartupResanitization::skip, services);
    EXPECT_EQ(judged.exchange(0), 0);
    EXPECT_TRUE(opened.repairImportQualityInBackground({}).skippedCompletedVersion);
    EXPECT_EQ(opened.repairImportQualityInBackground({}, true).scanned, 40);
  }
}

// While the gate judges an article, the writer is free: an import's write goes through instead
// of waiting for the repair's transaction.
TEST_F(ImportQualityRepairTest, OtherWritesGoThroughWhileTheGateJudges) {
  seed(10, path());
  std::promise<void> entered;
  std::atomic<bool> enteredOnce = false;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ImportQualityGate waiting = [&, released](const QualityAssessmentInput& input) {
    if (!enteredOnce.exchange(true)) entered.set_value();
    released.wait();
    return judge(input);
  };
  DezavIdazirod database(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, gated(waiting));
  entered.get_future().wait();
  auto write = std::async(std::launch::async, [&] {
    database.dbWriter()->write([](Connection& db) { db.execute("UPDATE articles SET title = 'edited' WHERE id = 10"); });
  });
  const bool wroteWhileJudging = write.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  write.get();
  EXPECT_TRUE(wroteWhileJudging);
  EXPECT_EQ(database.startupImportQualityRepair()->get().scanned, 10);
}

// Stopped part-way (as at quit), the pass ends after the article at hand and records where it got
// to, not its completion: the next start goes on from there. A forced pass judges them all.
TEST_F(ImportQualityRepairTest, AStoppedPassIsTakenUpWhereItStopped) {
  seed(30, path());
  seed(30, (dir / "copy.sqlite").string());
  const std::string immediate =
      snapshot(*DezavIdazirod((dir / "copy.sqlite").string(), ImportedHtmlStartupResanitization::skip, gated(&judge))
                    .dbWriter());
  std::stop_source quit;
  std::atomic<int> judged = 0;
  ImportQualityGate quitting = [&](const QualityAssessmentInput& input) {
    if (++judged == 5) quit.request_stop();
    return judge(input);
  };
  const DezavIdazirod database(path(), ImportedHtmlStartupResanitization::deferred, gated(quitting));
  const auto stopped = database.runStartupRepairs(quit.get_token());
  EXPECT_EQ(stopped.scanned, 5);
  EXPECT_FALSE(stopped.completionRecorded);

  judged = 0;
  const auto report = database.runStartupRepairs({});
  EXPECT_EQ(report.scanned, 25);
  EXPECT_EQ(judged.load(), 25);
  EXPECT_TRUE(report.completionRecorded);
  EXPECT_EQ(snapshot(*database.dbWriter()), immediate);

  judged = 0;
  EXPECT_EQ(database.repairImportQualityInBackground({}, true).scanned, 30);
}

// Articles the re-cleaning changed are judged again though the gate's rules have not changed, also
// when the pass is stopped (as at quit) after the cleaning and the next start has nothing left to
// clean: first before the repair began, then in the middle of it.
TEST_F(ImportQualityRepairTest, ArticlesTheRecleaningChangedAreJudgedAgainAfterAStop) {
  seed(30, path());
  std::stop_source quit;
  std::atomic<int> judged = 0;
  int stopAtJudgement = 0;
  ImportQualityGate counting = [&](const QualityAssessmentInput& input) {
    if (++judged == stopAtJudgement) quit.request_stop();
    return judge(input);
  };
  int cleaned = 0;
  int stopAtCleaning = 0;
  auto services = gated(counting);
  services.sanitizeImportedHtml = [&](std::string_view, std::optional<std::string_view>) {
    if (++cleaned == stopAtCleaning) quit.request_stop();
    return std::string("<p>clean</p>");
  };
  const DezavIdazirod database(path(), ImportedHtmlStartupResanitization::deferred, services);
  EXPECT_TRUE(database.runStartupRepairs({}).completionRecorded);
  // New cleaning rules, which change the first ten articles only.
  database.dbWriter()->write([](Connection& db) {
    db.execute("UPDATE articles SET content_html = CASE WHEN id <= 10 THEN '<p>old</p>' ELSE '<p>clean</p>' END");
    db.execute("DELETE FROM settings WHERE key = ?", {kImportedHtmlResanitizationVersionKey});
  });

  judged = 0;
  stopAtCleaning = 10;
  EXPECT_EQ(database.runStartupRepairs(quit.get_token()).scanned, 0);
  EXPECT_EQ(judged.load(), 0);

  quit = std::stop_source();
  stopAtJudgement = 5;
  EXPECT_EQ(database.runStartupRepairs(quit.get_token()).scanned, 5);

  judged = 0;
  stopAtJudgement = 0;
  const auto report = database.runStartupRepairs({});
  EXPECT_EQ(report.scanned, 25);
  EXPECT_TRUE(report.completionRecorded);
  EXPECT_EQ(count(*database.dbWriter(), "SELECT COUNT(*) FROM articles WHERE content_html = '<p>old</p>'"), 0);
}

// A gate failing part-way through a background pass keeps what was written before it and leaves
// the database usable; the error reaches the future, and nothing is recorded.
TEST_F(ImportQualityRepairTest, AFailingBackgroundPassReportsItsError) {
  seed(300, path());
  DezavIdazirod(path(), ImportedHtmlStartupResanitization::skip, ungated())
      .dbWriter()
      ->write([](Connection& db) { db.execute("UPDATE articles SET content = 'boom' WHERE id = 290"); });

  DezavIdazirod database(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, gated(&judge));
  EXPECT_THROW(database.startupImportQualityRepair()->get(), std::runtime_error);
  EXPECT_EQ(text(*database.dbWriter(), "SELECT quality_status FROM articles WHERE id = 1"), "needs_review");
  EXPECT_EQ(count(*database.dbWriter(), "SELECT COUNT(*) FROM settings WHERE key = 'import_quality_repair.completed_version'"),
            0);
}

TEST_F(ImportQualityRepairTest, WithoutAGateTheScheduledPassChangesNothing) {
  seed(10, path());
  const std::string before = snapshot(*DezavIdazirod(path(), ImportedHtmlStartupResanitization::skip, ungated())
                                           .dbWriter());
  DezavIdazirod database(path(), ImportedHtmlStartupResanitization::scheduleIfNeeded, ungated());
  EXPECT_EQ(database.startupImportQualityRepair()->get().scanned, 0);
  EXPECT_EQ(snapshot(*database.dbWriter()), before);
}

}  // namespace
}  // namespace ls
