#pragma once

// Everything the application's service object owns, as plain values and shared handles, so that
// the operations of each concern can run on worker threads and be tested without a window. The
// service object (app_services.h) holds one graph for the whole run; the builders
// (service_graph_builder.h) fill it either as the application wires it or from injected parts.
//
// Members are declared in construction order: the write barriers come before the stores that
// write through them, so they are destroyed after them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "core/ai/ai_environment.h"
#include "core/ai/ai_request_pacer.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/linkimport/link_prefetch_planner.h"
#include "core/time/clock.h"
#include "import/wechat/wechat_db_config.h"

namespace ls {

class AiConversationStore;
class AppLocalDataWriteBarrier;
class ArticleExtracting;
class ArticleImageCache;
class ArticleImageLocalizing;
class ArticleStore;
class BackgroundJobs;
class DeferredKnowledgeIngest;
class ChromeCapturing;
class ChromeTabRenderCapturing;
class DezavIdazirod;
class ExportAssisting;
class ExportTemplateStore;
class HighlightStore;
class HtmlFetching;
class HttpClient;
class ImportAttemptStore;
class ImportTimingStore;
class KnowledgeBaseStore;
class KnowledgeIngestor;
class LinkImportQueue;
class NoteStore;
class ReadingSessionStore;
class ReadingStatsCleanupJob;
class RuleBasedTopicClassifying;
class SecretStore;
class SettingsStore;
class WorkerThreads;
class StoredArticleImageBackfill;
class StoredImportQualityRecomputing;
class WeChatAXWindowEnumerating;
class WeChatDamagedArticleRebuilding;
class WeChatWindowImportSource;
struct FocusSanctuaryStores;
struct WeChatArticleCandidate;
class WeChatArticleImportDrafting;
class WeChatDecryptedDbRefreshCoordinator;
class WeChatGroupActivityIndex;

using ExportAssistantProvider = std::function<std::shared_ptr<const ExportAssisting>()>;
using TopicClassifierProvider = std::function<std::shared_ptr<const RuleBasedTopicClassifying>()>;

struct ServiceGraph {
  // --- writes of app-local files ---
  // The barrier a private graph writes through; null for the application's, which uses the
  // process-wide one.
  std::unique_ptr<AppLocalDataWriteBarrier> ownedWriteBarrier;
  AppLocalDataWriteBarrier* localDataWriteBarrier = nullptr;
  // The image cache of a private graph, which must not clean up the user's; null for the
  // application's, which uses the process-wide one.
  std::unique_ptr<ArticleImageCache> ownedArticleImageCache;

  // --- database and stores ---
  std::shared_ptr<const DezavIdazirod> database;
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<KnowledgeIngestor> knowledgeIngestor;
  std::shared_ptr<ArticleStore> articles;
  std::shared_ptr<ReadingSessionStore> sessions;
  std::shared_ptr<HighlightStore> highlights;
  std::shared_ptr<NoteStore> notes;
  std::shared_ptr<AiConversationStore> ai;
  // The same conversations for the writes the interface thread makes (the Ask-AI answers kept):
  // their knowledge ingest comes after, on a thread of its own (deferredIngest).
  std::shared_ptr<DeferredKnowledgeIngest> deferredIngest;
  std::shared_ptr<AiConversationStore> aiFromInterface;
  std::shared_ptr<ImportAttemptStore> importAttempts;
  std::shared_ptr<ImportTimingStore> importTimings;
  std::shared_ptr<LinkImportQueue> linkImportQueue;
  std::shared_ptr<KnowledgeBaseStore> knowledgeBase;
  std::shared_ptr<ExportTemplateStore> exportTemplates;
  // The focus sessions and zoo, evolution, companion and motivation stores.
  std::shared_ptr<FocusSanctuaryStores> sanctuary;

  // --- AI ---
  // Where AI keys and tokens live: the system keyring in the application, memory in a private
  // graph; each key is asked of it once per run, and what is saved through it is kept.
  std::shared_ptr<SecretStore> secrets;
  // The environment the provider settings are resolved with.
  AiEnvironment claudeEnvironment;
  // Whether the local AI credentials file may be read; a private graph never looks in the user's
  // folders.
  bool readsAiCredentialsFile = true;
  std::shared_ptr<HttpClient> claudeSession;
  // The pace of the AI requests the app sends on its own, shared by every scoring job of the run.
  std::shared_ptr<AiRequestPacer> aiRequestPacer = std::make_shared<AiRequestPacer>();
  std::shared_ptr<HttpClient> aiProxySession;  // null: the relay client makes its own

  // --- capture, extraction and fetching ---
  std::shared_ptr<ChromeCapturing> capture;
  std::shared_ptr<ChromeTabRenderCapturing> tabRenderCapture;  // may be null
  std::shared_ptr<const LinkPrefetchPlanner> linkPrefetchPlanner;
  std::shared_ptr<ArticleExtracting> extractor;
  std::shared_ptr<HtmlFetching> htmlFetcher;
  std::optional<std::string> renderedContentScriptOverride;
  // The in-tab script from the bundle's resources when there is no override; throws when missing.
  std::function<std::string()> renderedContentScriptLoader;
  // Whether the capture source hands over percent-encoded page text (the extension does not).
  bool percentEncodedCapture = false;
  std::shared_ptr<const ArticleImageLocalizing> articleImageLocalizer;
  // The image cache whose unreferenced files a permanent deletion removes.
  ArticleImageCache* articleImageCache = nullptr;
  // Held shared by every running import (its new images are in no stored article yet) and
  // exclusively by the clean-up of unreferenced images, which gives way to a running import.
  std::shared_ptr<std::shared_mutex> importImageGuard = std::make_shared<std::shared_mutex>();

  // --- switches and limits ---
  bool founderFeaturesEnabled = false;
  bool includeWeChatInternalBrowserImport = false;
  int maxConcurrentChromeProcessingTasks = 4;
  double chromeImportItemWatchdogTimeout = 30;
  bool persistsChromeImportArtifacts = true;
  // Asked at each use, so that the settings panel takes effect without a restart.
  std::function<bool()> isWeChatWindowImportEnabled;

  // --- WeChat sources ---
  // Recent candidates of the client's in-app browser caches (at most the limit); empty without
  // the founder switch.
  std::function<std::vector<WeChatArticleCandidate>(std::int64_t limit)> weChatInternalBrowserCandidatesProvider;
  // The client's open article windows and the article candidates they show. Null enumerator: the
  // window path is never taken. This platform's enumerator reports the windows unavailable.
  std::shared_ptr<const WeChatAXWindowEnumerating> weChatAXWindowEnumerator;
  std::shared_ptr<const WeChatWindowImportSource> weChatWindowImportSource;
  // The candidates of the articles shared in the chosen WeChat groups, from the decrypted
  // database copy; reads the settings afresh at each call.
  std::function<std::vector<WeChatArticleCandidate>()> weChatDecryptedDbCandidatesProvider;
  // The decrypted-database settings as stored now.
  std::function<WeChatDbConfig()> weChatDbConfigProvider;
  // Finds the decrypted database folder when the settings name none.
  std::function<std::optional<std::string>()> weChatDecryptedDbRootAutodetector;
  // Finds Nessamo's refresh script; only a proposal the settings panel shows, never run unconfirmed.
  std::function<std::optional<std::string>()> weChatNessamoRefreshScriptAutodetector;
  // The single-flight runner of the confirmed refresh script.
  std::shared_ptr<WeChatDecryptedDbRefreshCoordinator> weChatDecryptedDbRefreshCoordinator;
  // The last activity of each WeChat group, which the settings panel shows.
  std::shared_ptr<WeChatGroupActivityIndex> weChatGroupActivityIndex;
  // Starts a build of the index from a database folder in the background and returns at once.
  std::function<void(std::shared_ptr<WeChatGroupActivityIndex>, std::string dbRoot)> weChatGroupActivityIndexScheduler;
  // The WeChat article pipeline (cache first, then the signed link).
  std::shared_ptr<WeChatArticleImportDrafting> weChatArticleImporter;

  // --- export ---
  ExportAssistantProvider exportAssistantProvider;  // empty: the relay's assistant
  TopicClassifierProvider topicClassifierProvider;  // empty: an unrestricted rule-based one
  // Where the vault is looked for when the user chose no export folder.
  ObsidianVault::DefaultLocations vaultLocations;

  // --- start-up maintenance ---
  // The one-time clean-up of the reading statistics, under way in the background from the build
  // on (its batches keep no other write waiting for long); null when the sealing before it
  // failed. The statistics are readable meanwhile: each article is repaired wholly or not yet.
  std::unique_ptr<ReadingStatsCleanupJob> readingStatsCleanup;
  // The repair of damaged WeChat articles, started with a reason and not waited for.
  std::shared_ptr<WeChatDamagedArticleRebuilding> weChatDamagedArticleRebuilder;
  std::shared_ptr<StoredImportQualityRecomputing> storedImportQualityRecomputer;
  std::shared_ptr<const StoredArticleImageBackfill> storedArticleImageBackfiller;

  std::shared_ptr<const Clock> clock = SystemClock::shared();

  // Requested as the application quits: from then on its thread serves none of the workers'
  // hand-offs (the extractor's, the rendered-tab capture's), and a worker waiting for one gives up.
  std::stop_source quitting;

  // The threads of the browser batches (their tabs' processing and the watchdogs over each
  // item); the service object stops them at quit.
  std::shared_ptr<WorkerThreads> importThreads;

  // The upkeep of stored articles and the AI work on articles, on threads of their own; the
  // service object stops them at quit and before complete data removal. Last, so that it is
  // stopped before the stores the jobs use go.
  std::shared_ptr<BackgroundJobs> backgroundJobs;

  ServiceGraph();
  ~ServiceGraph();
  ServiceGraph(ServiceGraph&&) noexcept;
  ServiceGraph& operator=(ServiceGraph&&) noexcept;

  // The vault root: the user's export folder, else the default found from vaultLocations.
  std::string exportRoot() const;
};

}  // namespace ls
