#include <gtest/gtest.h>

#include <mutex>

#include "app/services/app_services.h"
#include "app/services/background_jobs.h"
#include "app/services/service_graph.h"
#include "app/services/startup_jobs.h"
#include "core/metrics/orphan_session_sealing.h"
#include "core/storage/article_store.h"
#include "core/storage/reading_session_store.h"
#include "import/maintenance/stored_article_image_backfill.h"
#include "import/maintenance/stored_import_quality_recomputer.h"
#include "import/wechat/wechat_damaged_article_rebuilder.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::TempDir;
using Code = StoredArticleImageBackfillDiagnosticCode;

// The jobs run on the services' background threads; the tests read the reasons once those are idle.
class CountingRecomputer final : public StoredImportQualityRecomputing {
 public:
  std::optional<StoredImportQualityRecomputationReport> recomputeIfNeeded(const std::string& reason,
                                                                         std::stop_token) override {
    std::lock_guard lock(mutex);
    reasons.push_back(reason);
    return std::nullopt;
  }
  // Guards the reasons while jobs run. The tests read them without the lock, which is sound only
  // after waitUntilIdle has returned.
  std::mutex mutex;
  std::vector<std::string> reasons;
};

class CountingRebuilder final : public WeChatDamagedArticleRebuilding {
 public:
  WeChatDamagedArticleRebuildReport rebuild(const std::string& reason, std::stop_token) override {
    std::lock_guard lock(mutex);
    reasons.push_back(reason);
    return {};
  }
  std::mutex mutex;
  std::vector<std::string> reasons;
};

// Collects log records for as long as it lives and puts the earlier sink back when destroyed. The
// sink is shared by the whole process and points into this object, so it has to outlive the
// services that log through it, and nested captures must end in reverse order.
class CapturedLog {
 public:
  CapturedLog() {
    previous_ = setLogSink([this](const LogRecord& record) {
      std::lock_guard lock(mutex_);
      records_.push_back(record);
    });
  }
  ~CapturedLog() { setLogSink(previous_); }
  // Returns copies, so the result stays valid while other threads go on logging.
  std::vector<LogRecord> records(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<LogRecord> found;
    for (const auto& record : records_)
      if (record.category == category) found.push_back(record);
    return found;
  }

 private:
  LogSink previous_;
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Holds what the jobs leave behind for one test. The sleep function keeps a reference to it, so it
// must be declared before the services and outlive them.
struct Started {
  std::shared_ptr<CountingRecomputer> recomputer = std::make_shared<CountingRecomputer>();
  std::shared_ptr<CountingRebuilder> rebuilder = std::make_shared<CountingRebuilder>();
  std::vector<double> sleeps;
};

std::unique_ptr<AppServices> servicesFor(const TempDir& folder, bool founder, Started& started) {
  auto dependencies = test::hermeticDependencies(folder);
  dependencies.founderFeaturesEnabled = founder;
  dependencies.storedImportQualityRecomputer = started.recomputer;
  dependencies.weChatDamagedArticleRebuilder = started.rebuilder;
  auto services = std::make_unique<AppServices>(std::move(dependencies));
  // Set before a job is scheduled, so a delay of several seconds is noted as a number and the job
  // goes on at once.
  services->setStartupSleep([&started](double seconds, std::stop_token) -> QCoro::Task<void> {
    started.sleeps.push_back(seconds);
    co_return;
  });
  return services;
}

TEST(StartupJobsTest, WithoutTheFounderSwitchOnlyTheQualityRecomputationStarts) {
  TempDir folder;
  Started started;
  auto services = servicesFor(folder, false, started);
  test::runTask(services->scheduleStartupWeChatDamagedArticleRebuildIfNeeded(std::chrono::seconds(5)));
  test::runTask(services->scheduleStartupStoredImportQualityRecomputationIfNeeded(std::chrono::seconds(6)));
  test::runTask(services->scheduleStartupStoredArticleImageBackfillIfNeeded(std::chrono::seconds(7)));
  // The scheduling calls may return while a job is still running in the background, so the reasons
  // are read after this wait.
  services->graph().backgroundJobs->waitUntilIdle();
  EXPECT_TRUE(started.rebuilder->reasons.empty());
  EXPECT_EQ(started.recomputer->reasons, std::vector<std::string>{"app_startup"});
  // Just the 6 seconds of the recomputation appear. The rebuild and the image backfill stop before
  // their sleep when the switch is off, so their 5 and 7 are missing.
  EXPECT_EQ(started.sleeps, std::vector<double>{6});
}

TEST(StartupJobsTest, WithTheFounderSwitchEveryJobStartsAndAZeroDelayDoesNotSleep) {
  TempDir folder;
  Started started;
  CapturedLog log;
  auto services = servicesFor(folder, true, started);
  // Eager: a zero delay starts the job before the call returns.
  auto rebuild = services->scheduleStartupWeChatDamagedArticleRebuildIfNeeded(std::chrono::nanoseconds(0));
  services->graph().backgroundJobs->waitUntilIdle();
  EXPECT_EQ(started.rebuilder->reasons, std::vector<std::string>{"app_startup"});
  // The task is still run to its end, although the job's effect was already checked above.
  test::runTask(std::move(rebuild));
  test::runTask(services->scheduleStartupStoredArticleImageBackfillIfNeeded(std::chrono::seconds(7)));
  services->graph().backgroundJobs->waitUntilIdle();
  // The rebuild with its zero delay left no entry, so the 7 belongs to the backfill.
  EXPECT_EQ(started.sleeps, std::vector<double>{7});
  const auto lines = log.records("stored-article-image-backfill");
  ASSERT_FALSE(lines.empty());
  // Compares the start of the line and leaves its end flags open. The library is empty, which is
  // why the three counts are 0.
  EXPECT_EQ(lines.back().message.rfind("backfill_end reason=app_startup candidates=0 repaired=0 localized=0", 0), 0u)
      << lines.back().message;
}

TEST(StartupJobsTest, BackfillLogLineListsDistinctCodesSortedOrTheEndFlags) {
  StoredArticleImageBackfillReport failed;
  failed.candidateArticles = 4;
  failed.repairedArticles = 1;
  failed.unresolvedArticleIds = {2, 3};
  // The same code is put in twice on purpose. The line must count three failures but list two
  // codes, sorted by their text and not in the order they occurred.
  for (Code code : {Code::staleWrite, Code::imageLocalizationFailed, Code::staleWrite}) {
    StoredArticleImageBackfillFailure failure;
    failure.code = code;
    failed.failures.push_back(failure);
  }
  EXPECT_EQ(startupImageBackfillLogLine(failed),
            (StartupLogLine{LogLevel::Error,
                            "backfill_failed reason=app_startup candidates=4 repaired=1 unresolved=2 failures=3 "
                            "codes=image_localization_failed,stale_write"}));

  StoredArticleImageBackfillReport skipped;
  // A report without failures gives a notice with the end flags in place of codes. A skipped run
  // is not reported as completed.
  skipped.skippedCompletedVersion = true;
  EXPECT_EQ(startupImageBackfillLogLine(skipped),
            (StartupLogLine{LogLevel::Notice,
                            "backfill_end reason=app_startup candidates=0 repaired=0 localized=0 completed=false "
                            "skipped=true"}));
}

TEST(StartupJobsTest, SessionsLeftOpenAreSealedWhenTheObjectIsBuilt) {
  TempDir folder;
  auto database = test::openTestDatabase(folder);
  // Works on the same database that is later given to the services, so the open sessions are there
  // before the first service object is built.
  ReadingSessionStore sessions(database->dbWriter());
  {
    ArticleStore articles(*database);
    ArticleStore::CreateInput input;
    input.title = "t";
    const auto article = articles.create(input);
    sessions.start(article.id);
    sessions.start(article.id);
  }
  {
    CapturedLog log;
    // Sealing happens inside this constructor, so the log has to be captured before it. Both
    // sessions were open, hence 2/2.
    AppServices services(test::hermeticDependencies(folder, database));
    const auto lines = log.records("reading-session-orphan-sealing");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "startup orphan sealing sealed=2/2");
  }
  CapturedLog quiet;
  // Nothing is left open after the first build, and in that case no line is logged at all.
  AppServices again(test::hermeticDependencies(folder, database));
  EXPECT_TRUE(quiet.records("reading-session-orphan-sealing").empty());
}

}  // namespace
}  // namespace ls
