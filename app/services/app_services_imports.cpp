/*
 * Runs the imports: Chrome batches, single links, the queue of linked articles, RSS feeds and
 * WeChat articles. A call gathers its inputs on the caller's thread, hands them to a job on the
 * network pool or the ordinary one, and awaits the result. Jobs that import articles directly hold
 * importImageGuard shared while they run. A Chrome batch also has a current flag and a stop
 * source, through which a newer batch or data removal retires it. The two automatic loops are
 * built when first scheduled, refer to the graph weakly, and end through stopImportLoops.
 */
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "app/services/app_services.h"
#include "app/services/article_reimport.h"
#include "app/services/html_fetching.h"
#include "app/services/import_wiring.h"
#include "app/services/application_thread_hand_off.h"
#include "app/services/network_pool.h"
#include "app/services/pool_task.h"
#include "app/ui/user_error_text.h"
#include "import/runs/auto_import_loop.h"
#include "import/runs/chrome_batch_import.h"
#include "import/runs/feed_import_pass.h"
#include "import/runs/link_import_queue_driver.h"
#include "import/runs/single_link_import.h"
#include "core/log/log.h"
#include "core/records/radov_iruzi.h"
#include "import/runs/wechat_db_settings.h"
#include "import/runs/wechat_only_import.h"
#include "import/wechat/wechat_decrypted_db_source.h"
#include "import/settings/rss_config.h"
#include "core/storage/settings_store.h"
#include "core/wechat/wechat_article_candidate.h"

namespace ls {

namespace {

// One feed a pass could not read, as the user knows it: its name and what went wrong.
std::string feedFailureText(const RssConfig::FeedEntry& feed, const std::exception_ptr& error) {
  // A feed without a title is named by its URL.
  const std::string name = "「" + (feed.title.empty() ? feed.url : feed.title) + "」";
  // A null error means there was no exception to describe: the feed was fetched but isn't RSS or
  // Atom.
  if (!error) return name + "不是 RSS/Atom 订阅源";
  return name + "无法获取（" + userErrorClause(error) + "）";
}

std::string feedPassFailureText(const std::vector<std::string>& feeds) {
  std::string text = "RSS 订阅本次有 " + std::to_string(feeds.size()) + " 个源没有更新：";
  // The separator goes before each entry but the first, so two feeds read "A；B" and the closing
  // full stop follows the last one.
  for (std::size_t i = 0; i < feeds.size(); ++i) text += (i ? std::string("；") : std::string()) + feeds[i];
  return text + "。";
}

// Waits the seconds or until a stop is requested.
void sleepUnlessStopped(double seconds, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies this condition variable, and the predicate stays false, so a spurious wake-up
  // goes back to waiting. The wait ends when the time is up or when the stop token wakes it.
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

}  // namespace

void AppServices::setChromeImportRun(ChromeImportRunState state) {
  // An unchanged state emits no signal, so listeners aren't woken for repeated reports.
  if (state == chromeImportRun_) return;
  chromeImportRun_ = std::move(state);
  emit chromeImportRunChanged();
}

void AppServices::invalidateActiveChromeImportBatch() {
  // Silences the batch first: with the flag off, its queued progress reports are dropped on
  // delivery. The pointer is null until the first batch has started.
  if (chromeBatchCurrent_) chromeBatchCurrent_->store(false);
  chromeBatchStop_.request_stop();
  // The id has to be cleared here, because the batch's own finish step does nothing once the flag
  // is off.
  setActiveChromeImportBatchId(std::nullopt);
}

QCoro::Task<ImportResult> AppServices::importAllChromeWindows(std::function<void(const ChromeImportProgress&)> progress) {
  // A new batch supersedes a running one, which returns what it reached as cancelled.
  if (chromeBatchCurrent_) chromeBatchCurrent_->store(false);
  chromeBatchStop_.request_stop();
  // A stop source can't be reset after a stop request, so the new batch needs a fresh one.
  chromeBatchStop_ = std::stop_source();
  // Shared by this coroutine, the progress reports and the batch's environment. It is atomic
  // because the batch reads it on its own thread while a newer batch may clear it from here.
  auto current = std::make_shared<std::atomic<bool>>(true);
  chromeBatchCurrent_ = current;
  const QUuid batchId = QUuid::createUuid();
  // Set before the first wait, so bulkDelete already sees an active batch and leaves out its image
  // cleanup.
  setActiveChromeImportBatchId(batchId);

  QPointer<AppServices> self(this);
  auto report = [self, current, progress = std::move(progress)](const ChromeImportProgress& snapshot) {
    if (!progress) return;
    // Reports come from the batch's thread; only the current batch's reach the caller.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, current, progress, snapshot] {
          // Tested on delivery and not when the report is posted, so a report still in the queue
          // when the batch is superseded is dropped.
          if (self && current->load()) progress(snapshot);
        },
        Qt::QueuedConnection);
  };
  ChromeBatchImportEnvironment environment = makeChromeBatchImportEnvironment(
      graph_, scoringVaultTopics(), [current] { return current->load(); }, std::move(report));
  const std::string runID = batchId.toString(QUuid::WithoutBraces).toUpper().toStdString();
  auto pending = runOnNetworkPool([guard = graph_->importImageGuard, environment = std::move(environment), runID,
                                   stop = chromeBatchStop_.get_token()](std::stop_token quitting) {
    // Held for the whole run. Other imports can share the guard at the same time, while whoever
    // wants it exclusively must wait until the last of them is done.
    std::shared_lock importing(*guard);
    // The batch has two reasons to end early, its own stop source and the pool's quitting, and the
    // run takes a single token.
    const StopEither either(stop, quitting);
    return runChromeBatchImport(environment, runID, either.token());
  });
  const auto finish = [self, current, batchId] {
    // A superseded batch must leave the id alone, since by then it belongs to the newer batch.
    if (!self || !current->load()) return;
    if (self->activeChromeImportBatchId_ == batchId) self->setActiveChromeImportBatchId(std::nullopt);
  };
  try {
    ImportResult result = co_await std::move(pending);
    finish();
    co_return result;
  } catch (...) {
    // A failed batch has to give up its id as well; otherwise it would count as active until the
    // next batch or data removal.
    finish();
    throw;
  }
}

QCoro::Task<ChromeImportPlan> AppServices::scanChrome() {
  auto pending = runOnNetworkPool([graph = graph_](std::stop_token stop) { return ls::scanChrome(graph, stop); });
  co_return co_await std::move(pending);
}

QCoro::Task<SingleImportResult> AppServices::importUrlResult(QString url, bool manualFunctionalSurfaceOverride) {
  // The topics are read while the lambda is being built, on the calling thread, so the job doesn't
  // touch this object.
  auto pending = runOnNetworkPool([graph = graph_, topics = scoringVaultTopics(), url = url.toStdString(),
                                   manualFunctionalSurfaceOverride](std::stop_token) {
    std::shared_lock importing(*graph->importImageGuard);
    return ls::importUrlResult(url, manualFunctionalSurfaceOverride, makeSingleLinkImportEnvironment(graph, topics));
  });
  co_return co_await std::move(pending);
}

QCoro::Task<Article> AppServices::importUrl(QString url) {
  // The plain form never sets the manual override and keeps only the article from the result.
  SingleImportResult result = co_await importUrlResult(std::move(url), false);
  co_return std::move(result.article);
}

QCoro::Task<std::string> AppServices::fetchUrlContent(QString url) {
  auto pending = runOnNetworkPool(
      [graph = graph_, url = url.toStdString()](std::stop_token stop) { return graph->htmlFetcher->fetchHtml(url, stop); });
  co_return co_await std::move(pending);
}

QCoro::Task<SingleUrlImportPreview> AppServices::previewImportUrl(QString url) {
  // Unlike the import itself, the preview passes no topics and doesn't take importImageGuard.
  auto pending = runOnNetworkPool([graph = graph_, url = url.toStdString()](std::stop_token) {
    return ls::previewImportUrl(url, makeSingleLinkImportEnvironment(graph, {}));
  });
  co_return co_await std::move(pending);
}

QCoro::Task<SingleImportResult> AppServices::reimportArticleResult(std::int64_t id) {
  auto pending = runOnNetworkPool([graph = graph_, id](std::stop_token stop) {
    std::shared_lock importing(*graph->importImageGuard);
    return ls::reimportArticleResult(*graph, id, stop);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<Article> AppServices::reimportArticle(std::int64_t id) {
  SingleImportResult result = co_await reimportArticleResult(id);
  co_return std::move(result.article);
}

std::shared_ptr<LinkImportQueueDriver> AppServices::linkImportQueueDriver() {
  // All queue calls share this one driver. It is built at the first of them, with the topics of
  // that moment.
  if (!linkImportQueueDriver_) {
    linkImportQueueDriver_ =
        std::make_shared<LinkImportQueueDriver>(makeLinkImportQueueDriverEnvironment(graph_, scoringVaultTopics()));
  }
  return linkImportQueueDriver_;
}

QCoro::Task<std::vector<LinkImportQueueDecision>> AppServices::schedulePrefetchForImportedArticle(
    QString html, QString sourceUrl, std::int64_t referrerArticleId, std::int64_t drainLimit) {
  auto pending = runOnNetworkPool([driver = linkImportQueueDriver(), html = html.toStdString(),
                                   sourceUrl = sourceUrl.toStdString(), referrerArticleId, drainLimit](std::stop_token) {
    return driver->schedulePrefetchForImportedArticle(html, sourceUrl, referrerArticleId, drainLimit);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<LinkImportQueueDecision> AppServices::enqueueArticleLinkImport(ArticleLinkImportRequest request) {
  // The lambda is mutable because the request is moved out of its capture; a const capture would
  // be copied instead.
  auto pending = runOnPool([driver = linkImportQueueDriver(), request = std::move(request)]() mutable {
    return driver->enqueueArticleLinkImport(std::move(request));
  });
  co_return co_await std::move(pending);
}

QCoro::Task<std::vector<ArticleLinkImportProcessingResult>> AppServices::processQueuedArticleLinkImports(
    std::int64_t limit) {
  auto pending = runOnNetworkPool(
      [driver = linkImportQueueDriver(), limit](std::stop_token) { return driver->processQueuedArticleLinkImports(limit); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::optional<ArticleLinkImportProcessingResult>> AppServices::retryQueuedArticleLinkImport(BridgeUuid id) {
  auto pending = runOnNetworkPool(
      [driver = linkImportQueueDriver(), id](std::stop_token) { return driver->retryQueuedArticleLinkImport(id); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::optional<ArticleLinkImportProcessingResult>> AppServices::fetchQueuedArticleLinkImport(BridgeUuid id) {
  auto pending = runOnPool([driver = linkImportQueueDriver(), id] { return driver->fetchQueuedArticleLinkImport(id); });
  co_return co_await std::move(pending);
}

QCoro::Task<bool> AppServices::removeQueuedArticleLinkImport(BridgeUuid id) {
  auto pending = runOnPool([driver = linkImportQueueDriver(), id] { return driver->removeQueuedArticleLinkImport(id); });
  co_return co_await std::move(pending);
}

bool AppServices::scheduleWeChatAutoImportIfNeeded() {
  // With removal under way or the founder switch off, nothing is started, and the answer only
  // tells whether an earlier loop is still running.
  if (completeDataRemovalPreparationActive || !graph_->founderFeaturesEnabled) return isWeChatAutoImportRunning();
  if (!autoImportTask_) {
    // The loop is a member and can run for long, so its closures hold the graph weakly and lock it
    // for each read or pass. Once the graph is gone, read gives nullopt and pass returns at once.
    std::weak_ptr<const ServiceGraph> weak = graph_;
    auto read = [weak]() -> std::optional<AutoImportSettings> {
      auto graph = weak.lock();
      if (!graph) return std::nullopt;
      return autoImportSettings(graph->weChatDbConfigProvider());
    };
    auto pass = [weak, topics = scoringVaultTopics()](std::stop_token stop) {
      auto graph = weak.lock();
      if (!graph) return;
      try {
        // Taken inside the pass, so the guard is free again while the loop sleeps.
        std::shared_lock importing(*graph->importImageGuard);
        ls::importRecentWeChatInternalBrowser(graph, topics, 20, stop);
      } catch (...) {
        // A failed pass is tried again after the next sleep.
      }
    };
    // The loop is built once, so a replacement for autoImportSleep_ has to be in place before the
    // first call.
    autoImportTask_ = std::make_unique<AutoImportLoop>(
        AutoImportLoopRules::weChat(), read, pass, autoImportSleep_ ? autoImportSleep_ : AutoImportSleep(&sleepUnlessStopped));
  }
  return autoImportTask_->schedule(completeDataRemovalPreparationActive);
}

bool AppServices::scheduleRssAutoImportIfNeeded() {
  // The founder switch plays no part for feeds, unlike the WeChat loop above.
  if (completeDataRemovalPreparationActive) return isRssAutoImportRunning();
  if (!rssImportTask_) {
    std::weak_ptr<const ServiceGraph> weak = graph_;
    auto read = [weak]() -> std::optional<AutoImportSettings> {
      auto graph = weak.lock();
      if (!graph) return std::nullopt;
      return autoImportSettings(RssConfig::load(*graph->settings));
    };
    QPointer<AppServices> self(this);
    auto pass = [weak, self, topics = scoringVaultTopics()](std::stop_token stop) {
      auto graph = weak.lock();
      if (!graph) return;
      // Declared outside the try block, so the feeds noted before a pass broke off are still
      // reported below.
      std::vector<std::string> unread;
      try {
        std::shared_lock importing(*graph->importImageGuard);
        FeedImportPassEnvironment environment = makeFeedImportPassEnvironment(graph, topics);
        // Wraps the handler already in the environment, which still runs first. It has to be
        // captured as a copy, because the assignment replaces the original. The reference to
        // unread holds, since the environment is destroyed before the list.
        environment.feedFailed = [record = environment.feedFailed, &unread](const RssConfig::FeedEntry& feed,
                                                                            std::exception_ptr error) {
          record(feed, error);
          unread.push_back(feedFailureText(feed, error));
        };
        const FeedImportPassResult result = runFeedImportPass(RssConfig::load(*graph->settings), environment, stop);
        if (result.left > 0) {
          logger("feeds").info("feed pass offered " + std::to_string(result.offered) + " entries and left " +
                               std::to_string(result.left) + " for later passes");
        }
      } catch (...) {
        // A failed pass is tried again after the next sleep.
      }
      // A stopped pass says nothing, even if some feeds had already failed.
      if (unread.empty() || stop.stop_requested()) return;
      // Said where the import runs' failures are said, on the interface thread.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, text = QString::fromStdString(feedPassFailureText(unread))] {
            if (self) emit self->feedPassFailed(text);
          },
          Qt::QueuedConnection);
    };
    rssImportTask_ = std::make_unique<AutoImportLoop>(
        AutoImportLoopRules::feeds(), read, pass, autoImportSleep_ ? autoImportSleep_ : AutoImportSleep(&sleepUnlessStopped));
  }
  return rssImportTask_->schedule(completeDataRemovalPreparationActive);
}

bool AppServices::isWeChatAutoImportRunning() const { return autoImportTask_ && autoImportTask_->isRunning(); }
bool AppServices::isRssAutoImportRunning() const { return rssImportTask_ && rssImportTask_->isRunning(); }

std::vector<std::shared_future<void>> AppServices::stopImportLoops() {
  std::vector<std::shared_future<void>> ends;
  // Only asks the loops to stop and collects the futures; the caller has to wait on them, away
  // from a thread a pass may need. A loop that was never scheduled has no entry, so the list holds
  // none, one or two.
  for (const auto* loop : {&autoImportTask_, &rssImportTask_})
    if (*loop) ends.push_back((*loop)->stop());
  return ends;
}

void AppServices::scheduleStartupWeChatDecryptedDbRefreshIfNeeded() { startWeChatDecryptedDbRefreshIfNeeded(*graph_); }

void AppServices::scheduleStartupWeChatGroupActivityIndex() {
  const auto root = weChatGroupActivityIndexRoot(*graph_);
  // The index, its scheduler and a root folder are all needed; if one is missing, the startup step
  // is left out silently.
  if (!root || !graph_->weChatGroupActivityIndex || !graph_->weChatGroupActivityIndexScheduler) return;
  graph_->weChatGroupActivityIndexScheduler(graph_->weChatGroupActivityIndex, *root);
}

WeChatDbConfig AppServices::weChatDbConfig() const { return graph_->weChatDbConfigProvider(); }

// Settings are read and written directly on the calling thread here, with no pool job to await.
void AppServices::saveWeChatDbConfig(const WeChatDbConfig& config) { ls::saveWeChatDbConfig(*graph_->settings, config); }

RssConfig AppServices::rssConfig() const { return RssConfig::load(*graph_->settings); }

void AppServices::saveRssConfig(const RssConfig& config) { (void)RssConfig::save(*graph_->settings, config); }

QCoro::Task<ImportResult> AppServices::importRecentWeChatInternalBrowser(std::int64_t limit) {
  // Refused at once, before any wait, with the founder switch off.
  if (!graph_->founderFeaturesEnabled) throw RadovIruzi::badRequest(std::string(kWeChatImportDisabledMessage));
  auto pending = runOnNetworkPool([graph = graph_, topics = scoringVaultTopics(), limit](std::stop_token stop) {
    std::shared_lock importing(*graph->importImageGuard);
    return ls::importRecentWeChatInternalBrowser(graph, topics, limit, stop);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<ImportResult> AppServices::importWeChatArticleCandidates(std::vector<WeChatArticleCandidate> candidates) {
  // Checked before a job is created, so nothing reaches the pool. The exception is stored in the
  // task and surfaces when the caller awaits it.
  if (!graph_->founderFeaturesEnabled) throw RadovIruzi::badRequest(std::string(kWeChatImportDisabledMessage));
  auto pending = runOnNetworkPool([graph = graph_, topics = scoringVaultTopics(),
                                   candidates = std::move(candidates)](std::stop_token stop) {
    std::shared_lock importing(*graph->importImageGuard);
    return ls::importWeChatArticleCandidates(graph, topics, candidates, stop);
  });
  co_return co_await std::move(pending);
}

}  // namespace ls
