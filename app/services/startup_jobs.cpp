/*
 * Three start-up jobs share one shape: a coroutine waits out its delay on the event loop, checks
 * that the AppServices object still exists, and hands the blocking work to the graph's background
 * jobs with a stop token. The rebuild and the image backfill first require the founder features;
 * the quality recomputation does not, but its job holds back until the start-up repairs have
 * ended. The backfill's report becomes a single log line through a separate function with no side
 * effects.
 */
#include "app/services/startup_jobs.h"

#include <future>
#include <set>

#include <QPointer>

#include "app/services/app_services.h"
#include "app/services/background_jobs.h"
#include "import/maintenance/stored_article_image_backfill.h"
#include "import/maintenance/stored_import_quality_recomputer.h"
#include "import/watchdog/cancellation_error.h"
#include "import/wechat/wechat_damaged_article_rebuilder.h"

namespace ls {

namespace {

// The backfill's log lines spell this word out in their own text, so a change here has to be made
// there too.
constexpr const char* kStartupReason = "app_startup";

const char* boolText(bool value) { return value ? "true" : "false"; }

// Waits out a start-up delay; a stop cut short is ignored and the job goes on.
QCoro::Task<void> waitStartupDelay(const EventLoopSleep& sleep, std::chrono::nanoseconds delay) {
  // A zero or negative delay goes straight on without calling the sleep function.
  if (delay.count() <= 0) co_return;
  try {
    // The sleep takes seconds as a floating-point number: 1,500,000,000 ns is passed as 1.5.
    co_await sleep(std::chrono::duration<double>(delay).count(), {});
  } catch (const CancellationError&) {
  }
}

}  // namespace

StartupLogLine startupImageBackfillLogLine(const StoredArticleImageBackfillReport& report) {
  if (!report.failures.empty()) {
    // The set drops repeats and sorts in one step, so two failures with the same code give
    // failures=2 but a single entry in codes.
    std::set<std::string> codes;
    for (const auto& failure : report.failures) codes.insert(std::string(toRaw(failure.code)));
    std::string joined;
    for (const auto& code : codes) {
      if (!joined.empty()) joined += ',';
      joined += code;
    }
    return {LogLevel::Error, "backfill_failed reason=app_startup candidates=" + std::to_string(report.candidateArticles) +
                                 " repaired=" + std::to_string(report.repairedArticles) +
                                 " unresolved=" + std::to_string(report.unresolvedArticleIds.size()) +
                                 " failures=" + std::to_string(report.failures.size()) + " codes=" + joined};
  }
  return {LogLevel::Notice, "backfill_end reason=app_startup candidates=" + std::to_string(report.candidateArticles) +
                                " repaired=" + std::to_string(report.repairedArticles) +
                                " localized=" + std::to_string(report.localizedImages) +
                                " completed=" + boolText(report.completionRecorded) +
                                " skipped=" + boolText(report.skippedCompletedVersion)};
}

QCoro::Task<void> AppServices::scheduleStartupWeChatDamagedArticleRebuildIfNeeded(std::chrono::nanoseconds delay) {
  // Read before the first suspension, while this object is still known to exist.
  if (!graph_->founderFeaturesEnabled) co_return;
  QPointer<AppServices> self(this);
  // A copy kept in the coroutine's own frame: the object may be destroyed during the wait, and its
  // member with it.
  const EventLoopSleep sleep = startupSleep_;
  co_await waitStartupDelay(sleep, delay);
  // From here on the members are reached through self only, because `this` may dangle after the
  // wait.
  if (!self) co_return;
  // The job captures this shared pointer and not the services object, so the rebuilder stays alive
  // for as long as the job needs it.
  const std::shared_ptr<WeChatDamagedArticleRebuilding> rebuilder = self->graph_->weChatDamagedArticleRebuilder;
  if (!rebuilder) co_return;
  self->graph_->backgroundJobs->start(
      [rebuilder](std::stop_token stop) { (void)rebuilder->rebuild(kStartupReason, std::move(stop)); });
}

QCoro::Task<void> AppServices::scheduleStartupStoredImportQualityRecomputationIfNeeded(std::chrono::nanoseconds delay) {
  QPointer<AppServices> self(this);
  const EventLoopSleep sleep = startupSleep_;
  co_await waitStartupDelay(sleep, delay);
  if (!self || !self->graph_->storedImportQualityRecomputer) co_return;
  // The recomputation logs its own outcome. It comes after the start-up repairs, which may have
  // done its work.
  self->graph_->backgroundJobs->start([recomputer = self->graph_->storedImportQualityRecomputer,
                                       repairs = self->startupRepairsEnded_](std::stop_token stop) {
    // An invalid future means there are no repairs to wait for. Otherwise the wait goes in slices
    // of 100 ms, so that a stop request is noticed between them and the job ends without
    // recomputing.
    if (repairs.valid())
      while (repairs.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (stop.stop_requested()) return;
    (void)recomputer->recomputeIfNeeded(kStartupReason, std::move(stop));
  });
}

QCoro::Task<void> AppServices::scheduleStartupStoredArticleImageBackfillIfNeeded(std::chrono::nanoseconds delay) {
  if (!graph_->founderFeaturesEnabled) co_return;
  QPointer<AppServices> self(this);
  const EventLoopSleep sleep = startupSleep_;
  co_await waitStartupDelay(sleep, delay);
  if (!self || !self->graph_->storedArticleImageBackfiller) co_return;
  self->graph_->backgroundJobs->start([backfiller = self->graph_->storedArticleImageBackfiller](std::stop_token stop) {
    // The job runs the backfill to its end before anything is logged, and the line's level then
    // picks the logger call.
    const StartupLogLine line = startupImageBackfillLogLine(backfiller->backfillIfNeeded(kStartupReason, stop));
    if (line.level == LogLevel::Error) {
      StoredArticleImageBackfillLog::logger().error(line.message);
    } else {
      StoredArticleImageBackfillLog::logger().notice(line.message);
    }
  });
}

}  // namespace ls
