/*
 * Connects the import runs to the app's services. The builders fill structs of callbacks for
 * looking up, storing, updating and recording, and the runs call these without knowing the graph;
 * most callbacks hold the graph's shared pointer, so it lives as long as they do. Articles made
 * here from a preview or a WeChat draft meet in one function that stores them and schedules the
 * follow-up work. Errors in recording attempts and timings are swallowed, while those of the
 * article store are not caught here. The import of recent WeChat articles waits for the database
 * refresh, then selects, checks the windows again and imports.
 */
#include "app/services/import_wiring.h"

#include <shared_mutex>

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include "app/services/ai_rescoring.h"
#include "app/services/article_creation.h"
#include "app/services/article_preview.h"
#include "app/services/article_reimport.h"
#include "app/services/html_fetching.h"
#include "app/services/pool_task.h"
#include "app/services/queued_wechat_link_import.h"
#include "app/services/service_graph.h"
#include "app/services/translation_scheduling.h"
#include "core/importing/import_attempt_store.h"
#include "core/importing/import_diagnostic_event.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/importtiming/import_progress_estimator.h"
#include "core/importtiming/import_timing_store.h"
#include "core/linkimport/link_import_queue.h"
#include "core/storage/article_store.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/chrome_import_plan.h"
#include "import/runs/library_lookup.h"
#include "import/runs/tab_html_reading.h"
#include "import/runs/wechat_db_settings.h"
#include "import/runs/wechat_import_rules.h"
#include "import/runs/wechat_candidate_selection.h"
#include "import/runs/wechat_only_import.h"
#include "import/runs/wechat_outcome_application.h"
#include "core/records/radov_iruzi.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/wechat/wechat_ax_window_enumerator.h"
#include "import/wechat/wechat_db_config.h"
#include "import/wechat/wechat_article_import_pipeline.h"
#include "import/wechat/wechat_decrypted_db_refresh.h"
#include "import/wechat/wechat_decrypted_db_source.h"

namespace ls {

namespace {

// Only an article that was really created is scheduled for rescoring and translation, so importing
// the same page twice does not queue that work twice. For a duplicate the outcome's article is
// returned with created false.
StoredArticle storeNewArticle(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                              const NewArticleFields& fields) {
  auto outcome = graph.articles->createUnlessDuplicate(makeScoredCreateInput(fields, vaultTopics));
  if (outcome.created) {
    const Article& article = outcome.article;
    scheduleAIRelevanceRescore(graph, article.id, article.title, article.content, article.sourceUrl);
    scheduleTranslationIfNeeded(graph, article.id, article.title, article.content);
  }
  // The article is moved out last, because the reference used for the scheduling points into the
  // same outcome.
  return {std::move(outcome.article), outcome.created};
}

std::function<void(const ImportAttempt&)> attemptRecorder(const std::shared_ptr<const ServiceGraph>& graph) {
  return [graph](const ImportAttempt& attempt) {
    try {
      graph->importAttempts->record(attempt);
    } catch (...) {
      // Bookkeeping never fails an import.
    }
  };
}

std::function<ArticleStore::ImportUpdateOutcome(std::int64_t, const ArticleStore::ImportUpdate&)> updater(
    const std::shared_ptr<const ServiceGraph>& graph) {
  return [graph](std::int64_t id, const ArticleStore::ImportUpdate& update) {
    return graph->articles->updateImportWithOutcome(id, update);
  };
}

// An override wins whenever it is set, whatever text it holds. Otherwise the loader runs at each
// call; nothing is cached here.
std::string renderedContentScriptOf(const ServiceGraph& graph) {
  if (graph.renderedContentScriptOverride) return *graph.renderedContentScriptOverride;
  return graph.renderedContentScriptLoader();
}

// Collects the places WeChat candidates can come from, as the graph has them at this moment. The
// window source stays unset when there is no enumerator or the system does not support it, so
// whoever uses the struct must test for it.
WeChatCandidateSources weChatSources(const std::shared_ptr<const ServiceGraph>& graph) {
  WeChatCandidateSources sources;
  sources.founderFeaturesEnabled = graph->founderFeaturesEnabled;
  sources.includeWeChatInternalBrowserImport = graph->includeWeChatInternalBrowserImport;
  sources.internalBrowserCandidates = graph->weChatInternalBrowserCandidatesProvider;
  sources.decryptedDbCandidates = graph->weChatDecryptedDbCandidatesProvider;
  sources.isWeChatWindowImportEnabled = graph->isWeChatWindowImportEnabled;
  if (graph->weChatAXWindowEnumerator && graph->weChatAXWindowEnumerator->isAvailableOnThisSystem()) {
    // Holds the enumerator and the window source themselves, not the graph. The windows are listed
    // anew at each call, so the result follows what is open then.
    sources.openWindowCandidates = [enumerator = graph->weChatAXWindowEnumerator,
                                    source = graph->weChatWindowImportSource] {
      return source->articleCandidates(enumerator->enumerateOpenWindows());
    };
  }
  // The error is rethrown to learn its type. Only the enumerator's own error can pass true for a
  // missing permission; anything else is reported with false and its text, or with "unknown error"
  // when it is no std::exception.
  sources.windowFailure = [](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const WeChatAXWindowEnumerationError& e) {
      // Only a missing permission is the user's to fix; a platform without the tree is not.
      return weChatAXEnumerationSourceFailure(e.kind() == WeChatAXWindowEnumerationError::Kind::permissionRequired,
                                              e.text());
    } catch (const std::exception& e) {
      return weChatAXEnumerationSourceFailure(false, e.what());
    } catch (...) {
      return weChatAXEnumerationSourceFailure(false, "unknown error");
    }
  };
  return sources;
}

// The callbacks for running through a list of WeChat candidates, shared by the import of recent
// articles and the import of candidates the caller chose.
WeChatCandidateLoopEnvironment weChatCandidateLoopEnvironment(const std::shared_ptr<const ServiceGraph>& graph,
                                                              std::set<std::string> vaultTopics) {
  WeChatCandidateLoopEnvironment environment;
  environment.findArticle = [graph](const std::string& key) { return findArticleBySourceUrl(*graph->articles, key); };
  environment.importDraft = [importer = graph->weChatArticleImporter](const WeChatArticleCandidate& candidate,
                                                                      std::stop_token token) {
    return importer->importDraft(candidate, token);
  };
  environment.createArticle = [graph, topics = std::move(vaultTopics)](const WeChatArticleImportDraft& draft,
                                                                       const WeChatArticleCandidate& candidate) {
    // The candidate's sourceModifiedAt is stored as the publication time.
    StoredArticle stored = createArticleFromWeChatDraft(*graph, topics, draft, candidate.sourceModifiedAt);
    // Source tags go only to a newly created article, so a duplicate found by the store keeps its
    // tags as they are.
    if (stored.created) applyWeChatDbSourceTagsIfNeeded(*graph->articles, stored.article.id, candidate.sourceFilePath);
    return stored;
  };
  environment.updateImport = updater(graph);
  environment.recordAttempt = attemptRecorder(graph);
  environment.now = [graph] { return graph->clock->now(); };
  environment.persistsArtifacts = graph->persistsChromeImportArtifacts;
  return environment;
}

}  // namespace

StoredArticle createArticleFromPreview(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                                       const ArticleImportPreview& preview) {
  NewArticleFields fields;
  fields.title = preview.title;
  fields.sourceUrl = preview.sourceUrl;
  fields.content = preview.content;
  fields.contentHtml = preview.contentHtml;
  fields.qualityStatus = preview.qualityStatus;
  fields.importWarnings = preview.importWarnings;
  fields.publishedAt = preview.publishedAt;
  fields.author = preview.author;
  return storeNewArticle(graph, vaultTopics, fields);
}

// Differs from the preview's function in the publication time, which the caller supplies instead
// of the draft. Both must carry over the same other fields, so a field added to one usually
// belongs in the other.
StoredArticle createArticleFromWeChatDraft(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                                           const WeChatArticleImportDraft& draft,
                                           std::optional<Timestamp> publishedAt) {
  NewArticleFields fields;
  fields.title = draft.title;
  fields.sourceUrl = draft.sourceUrl;
  fields.content = draft.content;
  fields.contentHtml = draft.contentHtml;
  fields.qualityStatus = draft.qualityStatus;
  fields.importWarnings = draft.importWarnings;
  fields.publishedAt = publishedAt;
  fields.author = draft.author;
  return storeNewArticle(graph, vaultTopics, fields);
}

// The stop token and the reach go only into the making of the draft. Once that is done, looking
// up, storing and updating are not interrupted through this environment. An absent reach is handed
// on as absent, not replaced here.
SingleLinkImportEnvironment makeSingleLinkImportEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                            std::set<std::string> vaultTopics, std::stop_token stop,
                                                            std::optional<NetworkReach> reach) {
  SingleLinkImportEnvironment environment;
  environment.findArticle = [graph](const std::string& key) { return findArticleBySourceUrl(*graph->articles, key); };
  environment.makeDraft = [graph, stop, reach](const std::string& url) {
    return makeImportDraftForUrl(*graph, url, stop, reach);
  };
  environment.createArticle = [graph, topics = std::move(vaultTopics)](const ArticleImportPreview& preview) {
    return createArticleFromPreview(*graph, topics, preview);
  };
  environment.updateImport = updater(graph);
  environment.recordAttempt = attemptRecorder(graph);
  environment.now = [graph] { return graph->clock->now(); };
  environment.persistsArtifacts = graph->persistsChromeImportArtifacts;
  return environment;
}

// Builds what a whole batch needs: lookups and run records, the storing of outcomes, the capture
// of tabs, and two WeChat steps that share their captured candidates. Some parts are copied from
// others, so the order of the assignments matters.
ChromeBatchImportEnvironment makeChromeBatchImportEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                              std::set<std::string> vaultTopics,
                                                              std::function<bool()> isCurrent,
                                                              std::function<void(const ChromeImportProgress&)> progress) {
  ChromeBatchImportEnvironment environment;
  environment.capture = graph->capture;

  auto& batch = environment.batch;
  batch.findArticle = [graph](const std::string& key) { return findArticleBySourceUrl(*graph->articles, key); };
  batch.recordAttempt = attemptRecorder(graph);
  // Timing is bookkeeping and never fails the batch. Pruning gets the run's own time, not the
  // clock's, and is not reached when the record throws.
  batch.recordRun = [graph](const ImportTimingRunSample& run) {
    try {
      graph->importTimings->record(run);
      graph->importTimings->prune(run.occurredAt);
    } catch (...) {
    }
  };
  batch.progress = std::move(progress);
  batch.isCurrent = std::move(isCurrent);
  batch.persistsArtifacts = graph->persistsChromeImportArtifacts;
  batch.now = [graph] { return graph->clock->now(); };

  auto& outcomes = environment.outcomes;
  // The topics are copied and not moved, because the WeChat storing further down needs them too.
  outcomes.createArticle = [graph, vaultTopics](const ArticleImportPreview& preview) {
    return createArticleFromPreview(*graph, vaultTopics, preview);
  };
  outcomes.updateImport = updater(graph);
  outcomes.recordItem = [graph](const ImportTimingItemSample& item) {
    try {
      graph->importTimings->record(item);
    } catch (...) {
    }
  };
  outcomes.now = batch.now;
  outcomes.persistsArtifacts = graph->persistsChromeImportArtifacts;

  environment.timingProfiles = [graph](const std::vector<ImportWorkItem>& items) {
    return graph->importTimings->profiles(items, ImportProgressEstimator::modelVersion);
  };
  environment.weChatSources = weChatSources(graph);
  // Blocks until the refresh in progress has ended. Without a coordinator there is nothing to wait
  // for, which counts as no failure.
  environment.waitForWeChatDbRefreshFailure = [graph]() -> std::optional<BrowserSourceFailure> {
    if (!graph->weChatDecryptedDbRefreshCoordinator) return std::nullopt;
    return weChatDbRefreshSourceFailure(graph->weChatDecryptedDbRefreshCoordinator->waitForCurrentRefresh());
  };

  auto& tabs = environment.tabCapture;
  tabs.threads = graph->importThreads;
  tabs.loadScript = [graph] { return renderedContentScriptOf(*graph); };
  tabs.readTabHtml = [graph](const ChromeCaptureTabSnapshot& tab, const std::string& script, std::stop_token stop) {
    return readTabHtml(*graph->capture, tab, script, stop);
  };
  // Read once, so the tabs and the WeChat items of one batch work under the same limit even if the
  // callbacks are called much later.
  const double timeout = graph->chromeImportItemWatchdogTimeout;
  tabs.itemTimeout = [timeout] { return timeout; };
  tabs.percentEncodedCapture = graph->percentEncodedCapture;

  environment.process = [graph](const CapturedChromeTabCandidate& candidate, std::stop_token stop) {
    return processCapturedChromeTabCandidate(*graph, candidate, stop);
  };
  environment.maxConcurrentTasks = graph->maxConcurrentChromeProcessingTasks;

  // The WeChat steps: capture after the tabs, store after the pool.
  auto captured = std::make_shared<std::vector<CapturedWeChatCandidate>>();
  // A full copy for the WeChat step, since tabs is only a reference into the struct being
  // returned. It must be taken after the tab fields above are set; a field assigned below this
  // line would be missing from it.
  const ChromeTabCaptureEnvironment capturing = tabs;
  // Fills the shared vector that applyWeChat reads later, so it has to run first: otherwise
  // applyWeChat finds the vector empty and reports success with nothing stored. Copies of the
  // environment share the same vector, so each batch needs an environment of its own.
  environment.captureWeChat = [graph, captured, capturing](ChromeImportBatchState& state,
                                                           ChromeCaptureProgress& progress, std::stop_token stop) {
    if (state.pendingWeChatCandidates.empty()) return true;
    const std::function<WeChatArticleImportOutcome(const WeChatArticleCandidate&, std::stop_token)> importDraft =
        [importer = graph->weChatArticleImporter](const WeChatArticleCandidate& candidate, std::stop_token token) {
          return importer->importDraft(candidate, token);
        };
    auto result = captureWeChatCandidates<WeChatArticleImportOutcome>(state, importDraft, capturing, progress, stop);
    // False tells the batch that the capture gave no result. The vector is left untouched, so no
    // partial list waits for the storing step.
    if (!result) return false;
    *captured = std::move(*result);
    return true;
  };
  WeChatOutcomeEnvironment weChat;
  weChat.createArticle = [graph, vaultTopics](const WeChatArticleImportDraft& draft,
                                              std::optional<Timestamp> publishedAt) {
    return createArticleFromWeChatDraft(*graph, vaultTopics, draft, publishedAt);
  };
  weChat.updateImport = updater(graph);
  weChat.applySourceTags = [graph](std::int64_t id, const std::string& sourceFilePath) {
    applyWeChatDbSourceTagsIfNeeded(*graph->articles, id, sourceFilePath);
  };
  weChat.recordAttempt = attemptRecorder(graph);
  // Copied from the outcomes, as the clock on the next line is from the batch, so both must be
  // filled before this point.
  weChat.recordItem = outcomes.recordItem;
  weChat.now = batch.now;
  weChat.persistsArtifacts = graph->persistsChromeImportArtifacts;
  weChat.itemTimeout = timeout;
  environment.applyWeChat = [captured, weChat](ChromeImportBatchState& state, std::stop_token stop) {
    if (captured->empty()) return true;
    // The count starts after the tabs: with 12 pending tabs and 3 WeChat articles it is handed
    // over as 12, not 0.
    std::int64_t organized = static_cast<std::int64_t>(state.pendingTabs.size());
    return applyWeChatCandidates(state, *captured, weChat, organized, stop);
  };
  return environment;
}

// Looks at the open windows and builds a plan; it stores no article. The lookup by source address
// lets the plan tell which pages the library already has.
ChromeImportPlan scanChrome(const std::shared_ptr<const ServiceGraph>& graph, std::stop_token stop) {
  ChromeImportPlanInputs inputs;
  inputs.windows = graph->capture->enumerateAllWindowTabs(stop);
  inputs.browserAppName = graph->capture->resolvedBrowserAppName();
  // The 10 stands where importRecentWeChatInternalBrowser passes its caller's limit. The sources
  // are collected once, when this callback is made.
  inputs.selectWeChat = [sources = weChatSources(graph)](const std::vector<WeChatArticleCandidate>& browser) {
    return currentWeChatArticleCandidateSelection(sources, browser, 10);
  };
  inputs.findArticle = [graph](const std::string& key) { return findArticleBySourceUrl(*graph->articles, key); };
  return buildChromeImportPlan(inputs);
}

// Environment of the link queue's driver. It has no stop token to pass on, so an import once begun
// is not stopped through it.
LinkImportQueueDriverEnvironment makeLinkImportQueueDriverEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                                      std::set<std::string> vaultTopics) {
  LinkImportQueueDriverEnvironment environment;
  environment.queue = graph->linkImportQueue;
  environment.planner = graph->linkPrefetchPlanner;
  environment.importUrl = [graph, vaultTopics](const std::string& url) {
    // Held shared for the whole import, storing included. Imports can therefore run side by side,
    // while a holder of the exclusive lock waits for them and they for it.
    std::shared_lock importing(*graph->importImageGuard);
    return importUrlResult(url, false, makeSingleLinkImportEnvironment(graph, vaultTopics));
  };
  environment.importWeChat = [graph, vaultTopics](const QueuedArticleLinkImport& entry,
                                                  const WeChatArticleCandidate& candidate) {
    // The same guard as for plain links, so both kinds of queued import respect an exclusive
    // holder.
    std::shared_lock importing(*graph->importImageGuard);
    return processQueuedWeChatArticleLinkImportItem(*graph, vaultTopics, entry, candidate);
  };
  environment.recordAttempt = attemptRecorder(graph);
  environment.now = [graph] { return graph->clock->now(); };
  environment.runInBackground = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
  return environment;
}

FeedImportPassEnvironment makeFeedImportPassEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                        std::set<std::string> vaultTopics) {
  FeedImportPassEnvironment environment;
  // The feed is the user's own subscription, reached as its own address allows: a feed on the
  // internet does not follow a redirect into this machine. Its entries are outside input.
  environment.fetch = [graph](const std::string& url, std::stop_token stop) {
    return graph->htmlFetcher->fetchHtml(url, stop, networkReachOf(url));
  };
  environment.findArticle = [graph](const std::string& key) { return findArticleBySourceUrl(*graph->articles, key); };
  // The pass gives the reach for each entry, and it travels on to the making of the draft, so an
  // entry is fetched no further than the pass allows. The import's result is not handed back; only
  // an exception would reach the pass.
  environment.importUrl = [graph, topics = std::move(vaultTopics)](const std::string& url, NetworkReach reach,
                                                                   std::stop_token stop) {
    importUrlResult(url, false, makeSingleLinkImportEnvironment(graph, topics, stop, reach));
  };
  // A feed that cannot be read is a failed source of the records, under the feed's own site.
  environment.feedFailed = [record = attemptRecorder(graph), graph](const RssConfig::FeedEntry& feed,
                                                                     std::exception_ptr error) {
    // A null error means the fetch itself did not fail but the text was no feed. Otherwise the
    // reason carries the fetch error's own text after the prefix.
    const std::string reason = error ? "feed_fetch_failed: " + importFailureReason(error) : std::string("feed_not_a_feed");
    // The counts are zero and the capture path is unknown because the failure comes before any
    // entry is read.
    record(makeImportDiagnosticEvent(ImportDiagnosticInput(
        feed.url, resolveImportRoute(feed.url), CapturePath::unknown, ImportAttemptResult::sourceFailed,
        ImportEntryPoint::articleLink, ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, {},
        false, 0, reason, false, graph->clock->now())));
  };
  return environment;
}

// Waits for the refresh before it selects, so the candidates come from the newest database. A
// failed refresh does not end the import: it is kept and added to the result beside whatever was
// imported.
ImportResult importRecentWeChatInternalBrowser(std::shared_ptr<const ServiceGraph> graph,
                                               std::set<std::string> vaultTopics, std::int64_t limit,
                                               std::stop_token stop) {
  if (!graph->founderFeaturesEnabled) throw RadovIruzi::badRequest(std::string(kWeChatImportDisabledMessage));
  std::optional<BrowserSourceFailure> refreshFailure;
  if (graph->weChatDecryptedDbRefreshCoordinator) {
    refreshFailure = weChatDbRefreshSourceFailure(graph->weChatDecryptedDbRefreshCoordinator->waitForCurrentRefresh());
  }
  const WeChatCandidateSources sources = weChatSources(graph);
  auto selection = currentWeChatArticleCandidateSelection(sources, {}, limit);
  // Windows can close between the selection and the import, so the candidates are checked once
  // more. Only the two lists are moved out of the selection; its sourceFailure is still needed at
  // the end.
  auto reverified = reverifyWeChatImportCandidatesAgainstOpenWindows(
      sources, std::move(selection.importCandidates), std::move(selection.closedWindowCandidates), {});

  const WeChatCandidateLoopEnvironment environment = weChatCandidateLoopEnvironment(graph, std::move(vaultTopics));
  ImportResult result =
      runWeChatCandidateLoop(reverified.importCandidates, reverified.closedWindowCandidates, {}, environment, stop);
  const auto record = [graph](const BrowserSourceFailure& failure) {
    try {
      graph->importAttempts->record(makeStandaloneSourceFailureAttempt(failure, graph->clock->now()));
    } catch (...) {
    }
  };
  // Failures from the selection, the second check and the refresh are joined only now, after the
  // loop, so none of them costs an article that could be imported.
  return withExtraSourceFailures(std::move(result), {selection.sourceFailure, reverified.sourceFailure, refreshFailure},
                                 record);
}

// Copies four members and does not hold the graph, so the function can be stored in the graph
// itself without a cycle that would keep it alive. Those members must be set before this is
// called. The config is asked anew at each call, so changed settings take effect, while the
// founder flag stays as it was.
std::function<std::vector<WeChatArticleCandidate>()> weChatDecryptedDbCandidatesProvider(const ServiceGraph& graph) {
  return [founder = graph.founderFeaturesEnabled, config = graph.weChatDbConfigProvider,
          autodetectRoot = graph.weChatDecryptedDbRootAutodetector, clock = graph.clock] {
    if (!founder) return std::vector<WeChatArticleCandidate>();
    return makeWeChatDecryptedDbCandidates(founder, config(), autodetectRoot, clock->now());
  };
}

// Does nothing without an index or an application object. After 30 seconds the timer fires in the
// application object's thread, which only hands the build on to the pool; the shared pointer keeps
// the index alive until then.
void scheduleWeChatGroupActivityIndexBuild(std::shared_ptr<WeChatGroupActivityIndex> index, std::string dbRoot) {
  if (!index || !QCoreApplication::instance()) return;
  QTimer::singleShot(std::chrono::seconds(30), QCoreApplication::instance(), [index, root = std::move(dbRoot)] {
    QThreadPool::globalInstance()->start(
        [index, root] {
          // An exception that left a pool task would end the process, so all of them stop here.
          try {
            index->build(root);
          } catch (...) {
            // The settings panel shows the groups without their activity.
          }
        },
        kBehindInterfaceWork);
  });
}

// The caller's candidates go straight into the loop: there is no wait for a refresh and no second
// look at the open windows, so the list of closed windows is empty.
ImportResult importWeChatArticleCandidates(std::shared_ptr<const ServiceGraph> graph, std::set<std::string> vaultTopics,
                                          const std::vector<WeChatArticleCandidate>& candidates, std::stop_token stop) {
  return runWeChatCandidateLoop(candidates, {}, {}, weChatCandidateLoopEnvironment(graph, std::move(vaultTopics)), stop);
}

// Starts a refresh only when the config is enabled and gives a script to run. Otherwise it leaves
// a launch failure as the last result, so that the missing script can be reported.
void startWeChatDecryptedDbRefreshIfNeeded(const ServiceGraph& graph) {
  if (!graph.founderFeaturesEnabled || !graph.weChatDecryptedDbRefreshCoordinator) return;
  const WeChatDbConfig config = graph.weChatDbConfigProvider();
  if (!config.enabled) return;
  auto& coordinator = *graph.weChatDecryptedDbRefreshCoordinator;
  // An autodetected script is only a proposal: the one the user confirmed runs, or none.
  if (auto script = config.refreshScriptToRun(WeChatFileManager::standard())) {
    coordinator.start(*script);
  } else if (!coordinator.hasActiveTask()) {
    coordinator.setLastResult(WeChatDecryptedDbRefreshResult::launchFailed());
  }
}

// The folder the activity index is built from, or nothing when it should not be built. A
// configured root wins, and the autodetector is asked only when that is empty.
std::optional<std::string> weChatGroupActivityIndexRoot(const ServiceGraph& graph) {
  if (!graph.founderFeaturesEnabled) return std::nullopt;
  const WeChatDbConfig config = graph.weChatDbConfigProvider();
  if (!config.enabled) return std::nullopt;
  std::optional<std::string> root;
  if (!config.decryptedDbRoot.empty()) {
    root = config.decryptedDbRoot;
  } else if (graph.weChatDecryptedDbRootAutodetector) {
    root = graph.weChatDecryptedDbRootAutodetector();
  }
  // An autodetected empty path counts as none, so a caller that gets a value can rely on a
  // non-empty path.
  if (!root || root->empty()) return std::nullopt;
  return root;
}

}  // namespace ls
