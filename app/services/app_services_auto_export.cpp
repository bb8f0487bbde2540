/*
 * Exports articles in the background: at once with retries, or after a quiet period when an
 * exported article has changed. Each article has one stop source per kind of export, and a new
 * request stops the earlier one before it takes its place. The coroutines themselves are kept in a
 * shared list, so data removal can stop them through the sources and then await what is still
 * running.
 */
#include <array>
#include <exception>
#include <utility>
#include <vector>

#include <QPointer>

#include "app/services/app_services.h"
#include "app/services/export_operations.h"
#include "app/services/export_suggestion.h"
#include "app/services/network_pool.h"
#include "app/services/pool_task.h"
#include "app/ui/user_error_text.h"
#include "core/knowledge/export_template_store.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/log/log.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

namespace {

// Waits after the first, second and third failed attempt; the fourth failure is final, so an
// export waits at most 2 + 5 + 15 = 22 seconds between attempts.
constexpr std::array<double, 3> kRetryDelaysSeconds = {2, 5, 15};

// One suggestion and export with the default template; the written path.
std::string suggestAndExport(const ServiceGraph& graph, std::int64_t articleId, std::stop_token stop) {
  const ObsidianExportPackage package = suggestExportPackage(graph, articleId, true, std::move(stop));
  return exportPackageUnasked(graph, package, graph.exportTemplates->defaultTemplate());
}

// A stopped wait returns just like a completed one, so callers must check the token afterwards.
QCoro::Task<void> sleepIgnoringStop(const EventLoopSleep& sleep, double seconds, std::stop_token stop) {
  try {
    co_await sleep(seconds, stop);
  } catch (const CancellationError&) {
  }
}

}  // namespace

void AppServices::startAutoExport(std::int64_t articleId) {
  if (completeDataRemovalPreparationActive) return;
  // This only asks for a stop. The replaced task stays in runningExportTasks_ until it has ended
  // by itself.
  if (auto running = autoExportTasks_.find(articleId); running != autoExportTasks_.end()) running->second.request_stop();
  std::stop_source source;
  autoExportTasks_[articleId] = source;
  keepExportTask(runAutoExport(articleId, source.get_token()));
}

void AppServices::keepExportTask(QCoro::Task<void> task) {
  // Finished tasks are cleared out when the next one arrives, so the list doesn't grow with every
  // export.
  std::erase_if(runningExportTasks_, [](const QCoro::Task<void>& kept) { return kept.isReady(); });
  // A QCoro task starts running when it is called, so it may already be done here.
  if (!task.isReady()) runningExportTasks_.push_back(std::move(task));
}

QCoro::Task<void> AppServices::runAutoExport(std::int64_t articleId, std::stop_token stop) {
  if (stop.stop_requested()) co_return;
  QPointer<AppServices> self(this);
  auto graph = graph_;
  // Copied before the first wait, because members can't be reached once the services object is
  // gone.
  const EventLoopSleep sleep = exportSleep_;
  setAutoExportStatus(articleId, AutoExportStatus::inProgress(1, std::nullopt));
  if (const AutoExportPreparation prepare = autoExportPreparation_) {
    try {
      co_await prepare(articleId);
    } catch (const std::exception&) {
      // The export goes on with what is stored.
    }
    // Replaced meanwhile: the new task exports.
    if (!self || stop.stop_requested()) co_return;
  }
  for (int attempt = 1;; ++attempt) {
    std::string message;
    std::optional<std::string> path;
    // The AI's suggestion waits on the network.
    auto pending = runOnNetworkPool(
        [graph, articleId](std::stop_token quitting) { return suggestAndExport(*graph, articleId, quitting); });
    try {
      // The job was given the pool's token and not `stop`, so a replaced export still finishes the
      // attempt it is in.
      path = co_await std::move(pending);
    } catch (const std::exception& error) {
      logger("auto-export").error("attempt " + std::to_string(attempt) + " failed: " + errorDetail(error));
      message = userErrorText(error);
    }
    if (!self) co_return;
    if (path) {
      self->setAutoExportStatus(articleId, AutoExportStatus::succeeded(*path));
      co_return;
    }
    if (attempt == 4 || stop.stop_requested()) {
      self->setAutoExportStatus(articleId, AutoExportStatus::failed(message));
      co_return;
    }
    // The fourth attempt has returned above, so attempt is 1 to 3 and the index 0 to 2.
    co_await sleepIgnoringStop(sleep, kRetryDelaysSeconds[static_cast<std::size_t>(attempt - 1)], stop);
    if (!self || stop.stop_requested()) co_return;
    // Shows the attempt about to start with the error of the last one: after the first failure
    // that is 2 and the first message.
    self->setAutoExportStatus(articleId, AutoExportStatus::inProgress(attempt + 1, message));
  }
}

void AppServices::scheduleReExportIfExported(std::int64_t articleId, std::chrono::nanoseconds debounce) {
  if (completeDataRemovalPreparationActive) return;
  if (auto pending = reExportTasks_.find(articleId); pending != reExportTasks_.end()) pending->second.request_stop();
  std::stop_source source;
  reExportTasks_[articleId] = source;
  keepExportTask(reExportAfter(articleId, debounce, source.get_token()));
}

QCoro::Task<void> AppServices::reExportAfter(std::int64_t articleId, std::chrono::nanoseconds debounce,
                                             std::stop_token stop) {
  QPointer<AppServices> self(this);
  auto graph = graph_;
  const EventLoopSleep sleep = exportSleep_;
  // The sleep takes seconds as a double, so a debounce of 30 s arrives as 30.0.
  co_await sleepIgnoringStop(sleep, std::chrono::duration<double>(debounce).count(), stop);
  if (!self || stop.stop_requested()) co_return;
  auto pending = runOnPool([graph, articleId] {
    try {
      const auto entry = graph->knowledgeBase->get(articleId);
      // Checked after the wait and not when scheduling, so the entry's state at that moment
      // decides.
      if (!entry || entry->exportStatus != KnowledgeBaseExportStatus::exported) return;
      reExportPackage(*graph, articleId);
    } catch (const std::exception&) {
      // A re-export is best effort; the next edit tries again.
    }
  });
  co_await std::move(pending);
}

std::vector<QCoro::Task<void>> AppServices::prepareCompleteDataRemoval() {
  // Set before the stops, so that startAutoExport and scheduleReExportIfExported accept nothing
  // new while the old tasks wind down.
  completeDataRemovalPreparationActive = true;
  for (auto& [id, source] : autoExportTasks_) source.request_stop();
  for (auto& [id, source] : reExportTasks_) source.request_stop();
  autoExportTasks_.clear();
  reExportTasks_.clear();
  // Replaced tasks are among them: a stopped export may still be writing its file.
  return std::exchange(runningExportTasks_, {});
}

}  // namespace ls
