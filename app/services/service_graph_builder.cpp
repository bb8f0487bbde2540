#include "app/services/deferred_knowledge_ingest.h"
#include "app/services/service_graph_builder.h"

#include <algorithm>
#include <cmath>

#include "app/services/lazy_tab_render_capture.h"
#include "app/services/lazy_article_extractor.h"
#include "app/services/hermetic_http_client.h"
#include "app/secrets/qt_keychain_secret_store.h"
#include "app/services/html_fetching.h"
#include "app/services/import_wiring.h"
#include "app/ui/bundle_resources.h"
#include "core/channel/distribution_channel.h"
#include "core/ai/caching_secret_store.h"
#include "core/ai/secret_store.h"
#include "core/cleaning/article_image_address.h"
#include "core/fs/files.h"
#include "core/knowledge/export_template_store.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/knowledge/knowledge_ingestor.h"
#include "core/knowledge/rule_based_topic_classifier.h"
#include "core/importing/import_attempt_store.h"
#include "core/importtiming/import_timing_store.h"
#include "core/linkimport/link_import_queue.h"
#include "core/metrics/completion_metrics_policy.h"
#include "core/metrics/orphan_session_sealing.h"
#include "core/net/curl_http_client.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "core/storage/ai_conversation_store.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "core/storage/reading_session_store.h"
#include "core/storage/settings_store.h"
#include "import/capture/chromium_browser_source.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/rendered_content_script.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "import/images/article_image_cache.h"
#include "import/images/article_image_localizer.h"
#include "import/maintenance/stored_article_image_backfill.h"
#include "import/maintenance/stored_import_quality_recomputer.h"
#include "import/runs/wechat_db_settings.h"
#include "import/settings/import_source_preferences.h"
#include "core/wechat/wechat_article_candidate.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/watchdog/import_item_watchdog.h"
#include "import/wechat/wechat_article_capture.h"
#include "import/wechat/wechat_ax_window_enumerator.h"
#include "import/wechat/wechat_article_html_fetchers.h"
#include "import/wechat/wechat_article_import_pipeline.h"
#include "import/wechat/wechat_damaged_article_rebuilder.h"
#include "import/wechat/wechat_db_config.h"
#include "import/wechat/wechat_decrypted_db_refresh.h"
#include "import/wechat/wechat_decrypted_db_source.h"

namespace ls {

namespace {

// The stores of steps 6 to 14 and 18 on the database: the part both wirings share.
void buildStores(ServiceGraph& graph) {
  const auto& writer = graph.database->dbWriter();
  graph.settings = std::make_shared<SettingsStore>(writer);
  // The ingestor writes the knowledge preview into the vault the graph resolves.
  const ObsidianVault::DefaultLocations locations = graph.vaultLocations;
  graph.knowledgeIngestor = std::make_shared<KnowledgeIngestor>(
      writer, graph.settings, true, graph.clock,
      [locations](const SettingsStore* settings) { return ObsidianVault::resolveExportRoot(settings, locations); });
  graph.articles = std::make_shared<ArticleStore>(*graph.database, graph.clock);
  graph.sessions = std::make_shared<ReadingSessionStore>(writer, graph.clock);
  graph.highlights = std::make_shared<HighlightStore>(writer, graph.knowledgeIngestor, graph.clock);
  graph.notes = std::make_shared<NoteStore>(writer, graph.knowledgeIngestor, graph.clock);
  graph.ai = std::make_shared<AiConversationStore>(writer, graph.knowledgeIngestor, graph.clock);
  graph.deferredIngest = std::make_shared<DeferredKnowledgeIngest>(graph.knowledgeIngestor);
  graph.aiFromInterface = std::make_shared<AiConversationStore>(writer, graph.deferredIngest, graph.clock);
  graph.importAttempts = std::make_shared<ImportAttemptStore>(writer);
  graph.importTimings = std::make_shared<ImportTimingStore>(writer);
}

void buildExportStores(ServiceGraph& graph) {
  const auto& writer = graph.database->dbWriter();
  graph.knowledgeBase = std::make_shared<KnowledgeBaseStore>(writer, graph.clock);
  graph.exportTemplates = std::make_shared<ExportTemplateStore>(writer);
}

void ensureDefaultTemplates(const ServiceGraph& graph) {
  try {
    graph.exportTemplates->ensureDefaults();
  } catch (const std::exception&) {
    // The export goes on with whatever templates exist; the built-in one is always at hand.
  }
}

std::shared_ptr<FocusSanctuaryStores> openSanctuary(const std::optional<std::filesystem::path>& folder,
                                                   AppLocalDataWriteBarrier& barrier,
                                                   const std::shared_ptr<const Clock>& clock) {
  // The reading metrics' policy, so that every repaired completion is also recorded.
  FocusCompletionInputSanitizer sanitizer = [clock](std::int64_t activeSeconds, std::int64_t distractionCount) {
    const auto sanitized = CompletionMetricsPolicy::sanitize(activeSeconds, distractionCount, true, *clock);
    return FocusCompletionInputs{sanitized.activeSeconds, sanitized.distractionCount};
  };
  return std::make_shared<FocusSanctuaryStores>(
      FocusSanctuaryStores::open(folder, barrier, {}, clock, std::move(sanitizer)));
}

WeChatDecryptedDbRefreshCoordinator::Runner processRefreshRunner() {
  return [](const std::filesystem::path& script, std::stop_token stop) {
    return WeChatDecryptedDbRefreshProcess::run(script, stop);
  };
}

std::function<WeChatDbConfig()> storedWeChatDbConfig(const std::shared_ptr<SettingsStore>& settings) {
  return [settings] { return loadWeChatDbConfig(*settings); };
}

// The WeChat pipeline and the index; the sources that read the user's folders are the caller's
// business.
void buildWeChatImport(ServiceGraph& graph, const std::shared_ptr<HttpClient>& session) {
  graph.weChatWindowImportSource = std::make_shared<const DefaultWeChatWindowImportSource>();
  graph.weChatGroupActivityIndex = std::make_shared<WeChatGroupActivityIndex>();
  auto network = std::make_shared<URLSessionWeChatArticleHTMLFetcher>(session, 12);
  graph.weChatArticleImporter = std::make_shared<WeChatArticleImportPipeline>(
      std::make_shared<CacheFirstWeChatArticleHTMLFetcher>(network, WeChatFileManager::standard()), graph.extractor,
      graph.articleImageLocalizer, graph.clock);
}

std::string loadBundleRenderedContentScript() { return loadRenderedContentScript(bundleResourcesDirectory()); }

// The default session of a private graph: the real one only when the environment asks for live
// AI tests with exactly "1".
std::shared_ptr<HttpClient> hermeticDefaultSession(const AiEnvironment& environment) {
  auto live = environment.find(kLiveAiTestsEnvironmentKey);
  if (live != environment.end() && live->second == "1") return std::make_shared<CurlHttpClient>();
  return std::make_shared<HermeticHttpClient>();
}

}  // namespace

ServiceGraph buildInjectedServiceGraph(AppServicesDependencies dependencies) {
  ServiceGraph graph;
  graph.clock = dependencies.clock ? dependencies.clock : SystemClock::shared();
  graph.ownedWriteBarrier = std::make_unique<AppLocalDataWriteBarrier>();
  graph.localDataWriteBarrier = graph.ownedWriteBarrier.get();
  graph.database = std::move(dependencies.database);
  graph.readingStatsCleanup =
      sealOrphanReadingSessionsAtStartup(ReadingSessionOrphanSealer(*graph.database, graph.clock)).cleanup;
  graph.vaultLocations = dependencies.vaultLocations.value_or(ObsidianVault::DefaultLocations{});
  buildStores(graph);

  std::shared_ptr<HttpClient> defaultSession = hermeticDefaultSession(dependencies.claudeEnvironment);
  graph.claudeSession = dependencies.claudeSession ? dependencies.claudeSession : defaultSession;
  graph.aiProxySession = dependencies.aiProxySession ? dependencies.aiProxySession : graph.claudeSession;
  graph.claudeEnvironment = std::move(dependencies.claudeEnvironment);
  graph.readsAiCredentialsFile = false;
  graph.secrets = std::make_shared<CachingSecretStore>(dependencies.secrets ? dependencies.secrets
                                                                          : std::make_shared<InMemorySecretStore>());

  graph.linkImportQueue = std::make_shared<LinkImportQueue>(LinkImportQueue::kApplicationTimeToLiveSeconds,
                                                            std::nullopt, graph.localDataWriteBarrier, graph.clock);
  graph.sanctuary = openSanctuary(std::nullopt, *graph.localDataWriteBarrier, graph.clock);
  buildExportStores(graph);
  ensureDefaultTemplates(graph);

  graph.capture = std::move(dependencies.chromeCapture);
  graph.tabRenderCapture = std::move(dependencies.tabRenderCapture);
  graph.linkPrefetchPlanner = std::make_shared<LinkPrefetchPlanner>(dependencies.linkPrefetchOptions, graph.clock);
  graph.htmlFetcher = dependencies.htmlFetcher ? std::move(dependencies.htmlFetcher)
                                               : std::make_shared<HermeticHtmlFetcher>();
  graph.extractor = std::move(dependencies.extractor);
  graph.renderedContentScriptOverride = std::move(dependencies.renderedContentScript);
  graph.renderedContentScriptLoader = &loadBundleRenderedContentScript;
  graph.articleImageLocalizer = dependencies.articleImageLocalizer
                                    ? std::move(dependencies.articleImageLocalizer)
                                    : std::make_shared<PassthroughArticleImageLocalizer>();
  if (dependencies.articleImageCache) {
    graph.articleImageCache = dependencies.articleImageCache;
  } else {
    // Beside the graph's own vault: a clean-up after a deletion here must never judge the user's
    // cached images by this library.
    graph.ownedArticleImageCache = std::make_unique<ArticleImageCache>(
        graph.vaultLocations.applicationSupportDirectory.value_or(fs::privateTemporaryDirectory()) /
            std::string(kArticleImageCacheFolderName),
        std::string(DistributionChannel::current().rawValue()));
    graph.articleImageCache = graph.ownedArticleImageCache.get();
  }

  graph.founderFeaturesEnabled = dependencies.founderFeaturesEnabled;
  graph.includeWeChatInternalBrowserImport =
      dependencies.includeWeChatInternalBrowserImport && dependencies.founderFeaturesEnabled;
  graph.maxConcurrentChromeProcessingTasks = std::max(1, dependencies.maxConcurrentChromeProcessingTasks);
  graph.chromeImportItemWatchdogTimeout =
      dependencies.chromeImportItemWatchdogTimeout > 0 ? dependencies.chromeImportItemWatchdogTimeout : 0;
  graph.persistsChromeImportArtifacts = dependencies.persistsChromeImportArtifacts;
  const bool founder = dependencies.founderFeaturesEnabled;
  if (dependencies.weChatWindowImportEnabledProvider) {
    // The provider is not asked while the switch is off.
    graph.isWeChatWindowImportEnabled = [founder, provider = std::move(dependencies.weChatWindowImportEnabledProvider)] {
      return founder && provider();
    };
  } else {
    const bool enabled = founder && dependencies.weChatWindowImportEnabled;
    graph.isWeChatWindowImportEnabled = [enabled] { return enabled; };
  }

  auto orDefault = [](auto given, auto fallback) { return given ? std::move(given) : decltype(given)(std::move(fallback)); };
  graph.weChatInternalBrowserCandidatesProvider =
      orDefault(std::move(dependencies.weChatInternalBrowserCandidatesProvider),
                [](std::int64_t) { return std::vector<WeChatArticleCandidate>(); });
  graph.weChatDecryptedDbCandidatesProvider = orDefault(std::move(dependencies.weChatDecryptedDbCandidatesProvider),
                                                        [] { return std::vector<WeChatArticleCandidate>(); });
  graph.weChatDbConfigProvider =
      orDefault(std::move(dependencies.weChatDbConfigProvider), storedWeChatDbConfig(graph.settings));
  graph.weChatDecryptedDbRootAutodetector = orDefault(std::move(dependencies.weChatDecryptedDbRootAutodetector),
                                                      [] { return std::optional<std::string>(); });
  graph.weChatNessamoRefreshScriptAutodetector = orDefault(
      std::move(dependencies.weChatNessamoRefreshScriptAutodetector), [] { return std::optional<std::string>(); });
  WeChatDecryptedDbRefreshCoordinator::Runner runner = std::move(dependencies.weChatDecryptedDbRefreshRunner);
  if (!runner && dependencies.weChatDecryptedDbRefreshLauncher) {
    runner = [launch = std::move(dependencies.weChatDecryptedDbRefreshLauncher)](const std::filesystem::path& script,
                                                                               std::stop_token) {
      launch(script);
      return WeChatDecryptedDbRefreshResult::succeeded();
    };
  }
  graph.weChatDecryptedDbRefreshCoordinator = std::make_shared<WeChatDecryptedDbRefreshCoordinator>(
      runner ? std::move(runner) : processRefreshRunner(), std::max(0.0, dependencies.weChatDecryptedDbRefreshTimeout),
      dependencies.weChatDecryptedDbRefreshSleep ? std::move(dependencies.weChatDecryptedDbRefreshSleep)
                                                 : ImportItemWatchdog::Sleep(&ImportItemWatchdog::defaultSleep));
  graph.weChatGroupActivityIndexScheduler = orDefault(std::move(dependencies.weChatGroupActivityIndexScheduler),
                                                      &scheduleWeChatGroupActivityIndexBuild);
  buildWeChatImport(graph, graph.claudeSession);
  if (dependencies.weChatArticleImporter) graph.weChatArticleImporter = std::move(dependencies.weChatArticleImporter);
  graph.weChatAXWindowEnumerator = std::move(dependencies.weChatAXWindowEnumerator);
  if (dependencies.weChatWindowImportSource)
    graph.weChatWindowImportSource = std::move(dependencies.weChatWindowImportSource);

  graph.exportAssistantProvider = std::move(dependencies.exportAssistant);
  graph.topicClassifierProvider =
      dependencies.topicClassifier
          ? std::move(dependencies.topicClassifier)
          : TopicClassifierProvider([] { return std::make_shared<const RuleBasedTopicClassifier>(); });

  graph.weChatDamagedArticleRebuilder =
      dependencies.weChatDamagedArticleRebuilder
          ? std::move(dependencies.weChatDamagedArticleRebuilder)
          : std::make_shared<WeChatDamagedArticleRebuilder>(*graph.database, graph.weChatArticleImporter,
                                                            WeChatSignedLinkResolverFactory(), graph.clock);
  graph.storedImportQualityRecomputer =
      dependencies.storedImportQualityRecomputer
          ? std::move(dependencies.storedImportQualityRecomputer)
          : std::make_shared<DefaultStoredImportQualityRecomputer>(*graph.database);
  // Only the backfill's localiser writes through the process-wide barrier, as in the application.
  graph.storedArticleImageBackfiller = std::make_shared<StoredArticleImageBackfill>(
      *graph.database, std::make_shared<SharedArticleImageLocalizer>(AppLocalDataWriteBarrier::shared(),
                                                                      *graph.articleImageCache));
  return graph;
}

ServiceGraph buildApplicationServiceGraph(ApplicationGraphOptions options) {
  ServiceGraph graph;
  graph.localDataWriteBarrier = &AppLocalDataWriteBarrier::shared();
  graph.vaultLocations = ObsidianVault::DefaultLocations::current();
  // Its start-up re-cleaning and quality repair run with the application's jobs.
  graph.database = std::make_shared<DezavIdazirod>(
      (options.dataDirectory / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::deferred);
  graph.readingStatsCleanup =
      sealOrphanReadingSessionsAtStartup(ReadingSessionOrphanSealer(*graph.database, graph.clock)).cleanup;
  buildStores(graph);

  graph.claudeEnvironment = processAiEnvironment();
  graph.readsAiCredentialsFile = true;
  graph.claudeSession = std::make_shared<CurlHttpClient>(std::string(), true);
  graph.aiProxySession = std::move(options.aiProxySession);
  // The AI settings read their keys at once: without a store of the caller's own, the desktop's
  // keyring, filed under the bundle identifier. Each key is asked of it once per run.
  graph.secrets = std::make_shared<CachingSecretStore>(
      options.secrets ? std::move(options.secrets)
                      : std::make_shared<QtKeychainSecretStore>(QString::fromUtf8(
                            std::string(DistributionChannel::current().bundleIdentifier()).c_str())));

  graph.linkImportQueue = std::make_shared<LinkImportQueue>(
      LinkImportQueue::kApplicationTimeToLiveSeconds, LinkImportQueue::defaultPath(options.dataDirectory),
      graph.localDataWriteBarrier, graph.clock);
  graph.sanctuary = openSanctuary(options.dataDirectory, *graph.localDataWriteBarrier, graph.clock);
  buildExportStores(graph);
  ensureDefaultTemplates(graph);

  std::shared_ptr<UserDefaults> defaults = ImportSourcePreferences::standardDefaults();
  graph.capture = std::make_shared<ChromeExtensionCapture>(
      std::make_shared<UnixSocketChromeBridgeRequester>(options.chromeBridgeSocketPath,
                                                        UnixSocketChromeBridgeRequester::defaultTimeout),
      [defaults] {
        return ImportSourcePreferences::isChromiumBrowserSourceEnabled(ChromiumBrowserSource::chrome(), *defaults);
      },
      [] { return ChromiumBrowserPresenceProbe().detect(); });
  graph.tabRenderCapture = std::make_shared<LazyTabRenderCapture>(graph.quitting.get_token());
  graph.linkPrefetchPlanner = std::make_shared<LinkPrefetchPlanner>(LinkPrefetchOptions{true, 5}, graph.clock);
  graph.htmlFetcher = std::make_shared<UrlSessionHtmlFetcher>(graph.claudeSession);
  graph.renderedContentScriptLoader = &loadBundleRenderedContentScript;
  // One extractor, made on first use, serves every road that reads a page: the readable-article
  // route, the WeChat pipeline and the damaged-article rebuild.
  graph.extractor = std::make_shared<LazyArticleExtractor>(graph.quitting.get_token());
  graph.articleImageLocalizer = std::make_shared<SharedArticleImageLocalizer>(*graph.localDataWriteBarrier);
  graph.articleImageCache = &ArticleImageCache::shared();

  graph.founderFeaturesEnabled = options.founderFeaturesEnabled;
  graph.includeWeChatInternalBrowserImport = options.founderFeaturesEnabled;
  const bool founder = options.founderFeaturesEnabled;
  graph.isWeChatWindowImportEnabled = [founder, defaults] {
    return founder && ImportSourcePreferences::isWeChatWindowImportEnabled(*defaults);
  };
  // The user may point the cache folder elsewhere at any time: read at each use.
  const auto weChatCacheRoot = [defaults] { return WeChatArticleCapture::configuredProfileRoot(*defaults); };
  graph.weChatInternalBrowserCandidatesProvider = [founder, weChatCacheRoot](std::int64_t limit) {
    if (!founder) return std::vector<WeChatArticleCandidate>();
    const WeChatArticleCapture capture(weChatCacheRoot(), WeChatFileManager::standard());
    return capture.recentArticleCandidateReport(limit).candidates;
  };
  graph.weChatDbConfigProvider = storedWeChatDbConfig(graph.settings);
  graph.weChatDecryptedDbRootAutodetector = []() -> std::optional<std::string> {
    auto root = WeChatDbConfig::autodetectDecryptedDbRoot();
    if (!root) return std::nullopt;
    return root->string();
  };
  graph.weChatNessamoRefreshScriptAutodetector = []() -> std::optional<std::string> {
    auto script = WeChatDbConfig::autodetectNessamoRefreshScript();
    if (!script) return std::nullopt;
    return script->string();
  };
  graph.weChatDecryptedDbRefreshCoordinator = std::make_shared<WeChatDecryptedDbRefreshCoordinator>(
      processRefreshRunner(), WeChatDecryptedDbRefreshCoordinator::defaultTimeout, ImportItemWatchdog::defaultSleep);
  graph.weChatGroupActivityIndexScheduler = &scheduleWeChatGroupActivityIndexBuild;
  buildWeChatImport(graph, graph.claudeSession);
  graph.weChatAXWindowEnumerator = unavailableWeChatAXWindowEnumerator();
  graph.weChatDamagedArticleRebuilder = std::make_shared<WeChatDamagedArticleRebuilder>(
      *graph.database, makeWeChatRebuildPipeline(graph.extractor, *graph.localDataWriteBarrier),
      weChatCacheSignedLinkResolvers(weChatCacheRoot, WeChatFileManager::standard()),
      graph.clock);
  graph.storedImportQualityRecomputer = std::make_shared<DefaultStoredImportQualityRecomputer>(*graph.database);
  graph.storedArticleImageBackfiller = std::make_shared<StoredArticleImageBackfill>(
      *graph.database, std::make_shared<SharedArticleImageLocalizer>(*graph.localDataWriteBarrier));
  // Last: it reads the settings and sources built above, not the graph itself.
  graph.weChatDecryptedDbCandidatesProvider = weChatDecryptedDbCandidatesProvider(graph);
  return graph;
}

}  // namespace ls
