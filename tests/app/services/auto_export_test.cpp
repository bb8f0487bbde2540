/*
 * Drives the automatic export of AppServices over a temporary folder, with an export assistant
 * that fails and with the waits between attempts replaced by a function of the test. Every test
 * asks for an export through startAutoExport and then lets the Qt event loop run, since the work
 * goes on in coroutines after that call. The outcome is read from the published statuses, the
 * recorded waits, the note files or the database. The later tests hold an export at a chosen
 * point, in a wait or in its preparation, and check what data removal or a second start does to
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <qcoro/qcorotimer.h>

#include "app/services/app_services.h"
#include "app/services/export_suggestion.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/export_assistant.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::TempDir;

// Throws on each call, so a topic that still turns up in an export package must come from the
// fallback.
class FailingAssistant final : public ExportAssisting {
 public:
  ExportAssistantResult suggest(const ExportAssistantRequest&, std::stop_token) const override {
    throw std::runtime_error("offline");
  }
};

// Member order matters: the initializer of services captures this and uses folder, sleeps and
// published, so they are declared before it. Destruction runs the other way round, so services
// goes while the folder and both vectors still exist.
class AutoExportTest : public ::testing::Test {
 protected:
  TempDir folder;
  std::vector<double> sleeps;
  std::vector<AutoExportStatus> published;
  std::unique_ptr<AppServices> services = [this] {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.exportAssistant = [] { return std::make_shared<const FailingAssistant>(); };
    auto built = std::make_unique<AppServices>(std::move(dependencies));
    // Records the requested wait and returns at once, so a whole series of retries takes no real
    // time.
    built->setExportSleep([this](double seconds, std::stop_token) -> QCoro::Task<void> {
      sleeps.push_back(seconds);
      co_return;
    });
    // The handler reads services through this, so the signal must not fire before the initializer
    // has returned and services is set. It records only the first entry of the status map, which
    // is enough for one article; the test with two articles looks statuses up by id instead.
    QObject::connect(built.get(), &AppServices::autoExportStatusesChanged, [this] {
      published.push_back(this->services->autoExportStatuses().begin()->second);
    });
    return built;
  }();

  // The fields are the same on each call, so two calls give two articles of one title, whose notes
  // compete for one file name.
  Article add() {
    ArticleStore::CreateInput input;
    input.title = "央行降息";
    input.sourceUrl = "https://news.example.com/a";
    input.content = "利率";
    input.contentHtml = "<p>利率</p>";
    return services->graph().articles->create(input);
  }

  // Checks for an empty vector first because back() on one is undefined. If published already ends
  // in a final status the condition holds at once, so this can't wait for a second export in the
  // same test.
  void waitForEnd() {
    test::processEventsUntil([this] {
      return !published.empty() && published.back().kind != AutoExportStatus::Kind::inProgress;
    });
  }
};

TEST_F(AutoExportTest, AssistantFailureFallsBackToTheRulesAndTheExportSucceeds) {
  const Article article = add();
  // Called directly first, to show that the throwing assistant alone does not leave the topic
  // empty.
  const auto package = suggestExportPackage(services->graph(), article.id, true);
  EXPECT_FALSE(package.topic.empty());
  services->startAutoExport(article.id);
  waitForEnd();
  // One inProgress for attempt 1, without an earlier error, then the final status; a retry would
  // have published more.
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0], AutoExportStatus::inProgress(1, std::nullopt));
  EXPECT_EQ(published[1].kind, AutoExportStatus::Kind::succeeded);
  EXPECT_TRUE(std::filesystem::exists(published[1].path));
  EXPECT_EQ(services->graph().knowledgeBase->get(article.id)->exportStatus, KnowledgeBaseExportStatus::exported);
  // No wait was asked for: the assistant's failure does not count as a failed attempt.
  EXPECT_TRUE(sleeps.empty());
}

// An automatic export asks nobody, so it replaces no note but the article's own: another article
// of the same title, or the user's own note of that name, keeps its file.
TEST_F(AutoExportTest, ItReplacesOnlyTheArticlesOwnNote) {
  // Relies on startAutoExport setting inProgress before it returns: at() throws for an article
  // without a status, and on a repeated export the old succeeded would end the wait early.
  const auto exported = [this](const Article& article) {
    services->startAutoExport(article.id);
    const auto status = [&] { return services->autoExportStatuses().at(article.id); };
    test::processEventsUntil([&] { return status().kind != AutoExportStatus::Kind::inProgress; });
    EXPECT_EQ(status().kind, AutoExportStatus::Kind::succeeded);
    return std::filesystem::path(status().path);
  };
  const auto text = [](const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const Article first = add();
  const std::filesystem::path firstNote = exported(first);
  // The user's own words in the note of the first article, and a note of their own beside it.
  std::ofstream(firstNote, std::ios::app) << "\n我自己的批注\n";
  // Takes the next name the export would try. With a first note X.md and the user's X-2.md, the
  // second article has to end up at X-3.md.
  const std::filesystem::path mine = firstNote.parent_path() / (firstNote.stem().string() + "-2.md");
  std::ofstream(mine) << "我自己的笔记\n";

  const Article second = add();
  const std::filesystem::path secondNote = exported(second);
  EXPECT_EQ(secondNote, firstNote.parent_path() / (firstNote.stem().string() + "-3.md"));
  EXPECT_NE(text(firstNote).find("我自己的批注"), std::string::npos) << "the first article's note was replaced";
  EXPECT_EQ(text(mine), "我自己的笔记\n");
  // Each article's own note is brought up to date where it lies.
  EXPECT_EQ(exported(first), firstNote);
  // X.md, X-2.md and X-3.md are all taken by now, so getting X-3.md again shows that the article's
  // own note was found, not a free name searched for.
  EXPECT_EQ(exported(second), secondNote);
}

TEST_F(AutoExportTest, FourFailedAttemptsWaitTwoFiveAndFifteenSecondsThenFail) {
  const Article article = add();
  // A regular file can't contain a folder, so creating blocker/vault fails on every attempt.
  std::ofstream(folder / "blocker") << "a file where the vault folder would go";
  services->graph().settings->set("obsidianExportDir", (folder / "blocker" / "vault").string());
  services->startAutoExport(article.id);
  waitForEnd();
  // Four attempts have three gaps between them: 2, 5 and 15. Nothing is waited for after the last
  // failure.
  EXPECT_EQ(sleeps, (std::vector<double>{2, 5, 15}));
  // Four inProgress statuses, one per attempt, and the final failed one.
  ASSERT_EQ(published.size(), 5u);
  for (int attempt = 1; attempt <= 4; ++attempt) EXPECT_EQ(published[attempt - 1].attempt, attempt);
  // Index 1 is attempt 2, the first that has an earlier failure to report.
  EXPECT_FALSE(published[1].lastError.value_or("").empty());
  EXPECT_EQ(published[4].kind, AutoExportStatus::Kind::failed);
}

TEST_F(AutoExportTest, NothingStartsWhileDataRemovalIsBeingPrepared) {
  const Article article = add();
  services->prepareCompleteDataRemoval();
  services->startAutoExport(article.id);
  services->scheduleReExportIfExported(article.id, std::chrono::seconds(30));
  // Gives anything queued by the two calls a chance to run; without it the empty vectors would
  // prove little.
  QCoreApplication::processEvents();
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(sleeps.empty());
}

// An export still under way when removal is prepared ends before the database closes; the
// interface keeps running meanwhile.
TEST_F(AutoExportTest, DataRemovalWaitsForTheExportsUnderWay) {
  const Article article = add();
  std::ofstream(folder / "blocker") << "a file where the vault folder would go";
  services->graph().settings->set("obsidianExportDir", (folder / "blocker" / "vault").string());
  bool released = false;
  // Holds the export in its first wait and ignores the stop token, so only released lets it go on.
  // The flag is a local taken by reference, so the export has to end before the test returns.
  services->setExportSleep([&](double seconds, std::stop_token) -> QCoro::Task<void> {
    sleeps.push_back(seconds);
    while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  });
  services->startAutoExport(article.id);
  test::processEventsUntil([&] { return !sleeps.empty(); });

  auto preparing = services->prepareForCompleteDataRemoval();
  // This wait is expected to run out; it gives a removal that does not wait for the export time to
  // show itself.
  test::waitUntil([&] { return preparing.isReady(); }, 1000);
  EXPECT_FALSE(preparing.isReady()) << "removal went ahead while an export was under way";
  EXPECT_FALSE(services->completeDataRemovalDatabaseClosed);
  released = true;
  test::processEventsUntil([&] { return preparing.isReady(); });
  EXPECT_TRUE(services->completeDataRemovalDatabaseClosed);
  // The folder is still blocked, so a second attempt would have failed too and asked for another
  // wait.
  EXPECT_EQ(sleeps.size(), 1u) << "the stopped export tried no more";
}

// A start that replaces one still waiting for its preparation (the note left in the drawer being
// stored) leaves one export: the replaced one ends without writing or publishing.
TEST_F(AutoExportTest, AStartReplacingOneStillPreparingLeavesOneExport) {
  const Article article = add();
  bool released = false;
  int prepared = 0;
  services->setAutoExportPreparation([&](std::int64_t) -> QCoro::Task<void> {
    ++prepared;
    while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  });
  services->startAutoExport(article.id);
  services->startAutoExport(article.id);
  // Both tasks must be inside the preparation before either is released; otherwise the first could
  // finish as an ordinary export and nothing would have been replaced.
  test::processEventsUntil([&] { return prepared == 2; });
  released = true;
  waitForEnd();
  // Both tasks to their end, whatever the replaced one would still do.
  std::vector<QCoro::Task<void>> running = services->prepareCompleteDataRemoval();
  test::processEventsUntil([&] {
    return std::all_of(running.begin(), running.end(), [](const QCoro::Task<void>& task) { return task.isReady(); });
  });
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().kind, AutoExportStatus::Kind::succeeded);
  // Counts rows because a second export of the same article rewrites its own note in place and
  // would leave no second file. The -1 keeps a missing result apart from a real count.
  const auto exports = services->graph().database->dbWriter()->read(
      [](Connection& db) { return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM exports").value_or(-1); });
  EXPECT_EQ(exports, 1);
}

}  // namespace
}  // namespace ls
