#pragma once

// The application's one service object: it owns the service graph (service_graph.h) and is the
// only way the interface reaches stores, queues and clients. It lives on the Qt main thread; the
// operations of each concern live in their own files and run their work on the thread pool.
//
// Tracked properties notify only when their value changes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include <QObject>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include "app/services/ai_conversation_operations.h"
#include "app/services/auto_export_status.h"
#include "app/services/export_operations.h"
#include "app/services/reading_flow.h"
#include "app/services/service_graph.h"
#include "import/runs/import_run_types.h"
#include "import/settings/rss_config.h"
#include "core/linkimport/link_import_queue.h"
#include "core/records/export_template.h"
#include "core/records/knowledge_base_entry.h"
#include "core/records/obsidian_export_package.h"
#include "app/ui/feature_gate.h"
#include "app/ui/event_loop_sleep.h"

namespace ls {

class AiProxyClient;
class AiStreamingController;
class AskAiPanelServices;
class AskAiServices;
class AutoImportLoop;
class HttpClient;
class LinkImportQueueDriver;
class LSPanelMutex;
struct AskAiRouteSnapshot;
struct Article;
struct ClaudeConfig;
class SecretStore;
class VaultTopicCatalog;
struct AppServicesDependencies;

class AppServices final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool founderFeaturesEnabled READ founderFeaturesEnabled CONSTANT)
  Q_PROPERTY(QString activeChromeImportBatchId READ activeChromeImportBatchIdText NOTIFY activeChromeImportBatchIdChanged)
  Q_PROPERTY(int autoExportStatusCount READ autoExportStatusCount NOTIFY autoExportStatusesChanged)
  Q_PROPERTY(bool chromeImportRunning READ chromeImportRunning NOTIFY chromeImportRunChanged)

 public:
  // Options of the application's own object beyond the entry's arguments.
  struct ApplicationOptions {
    std::shared_ptr<HttpClient> aiProxySession;  // the program entry passes none
    // Given the scheduling of the start-up and maintenance jobs, runs it when it suits the caller;
    // empty: at once. The program entry waits for the window's first frame, which the jobs' reads
    // of the whole library would otherwise hold back.
    std::function<void(std::function<void()> scheduleJobs)> scheduleJobsWhenReady;
  };

  // The application's object: opens the database in the data folder, builds the whole graph and
  // schedules the start-up and maintenance jobs (when the options say). Throws when the database cannot be opened or
  // the knowledge tables cannot be created; nothing is scheduled then.
  static std::unique_ptr<AppServices> create(ApplicationOptions options);
  // A graph from injected parts; nothing is scheduled (see service_graph_builder.h).
  explicit AppServices(AppServicesDependencies dependencies, QObject* parent = nullptr);
  explicit AppServices(ServiceGraph graph, QObject* parent = nullptr);
  ~AppServices() override;

  const ServiceGraph& graph() const noexcept { return *graph_; }
  // For work that may outlive this object: a read still running on the pool when it goes.
  std::shared_ptr<const ServiceGraph> sharedGraph() const noexcept { return graph_; }
  bool founderFeaturesEnabled() const noexcept { return graph_->founderFeaturesEnabled; }

  // Whether a feature shows: a GA one always; any with the founder switch on; the internal AI
  // configuration also in the development channel.
  bool featureGate(FeatureGate feature) const;

  // --- file locations of the application ---
  static std::string defaultDatabasePath();
  static std::string defaultFocusSanctuaryPath();
  static std::string defaultFocusSanctuaryEvolutionPath();
  static std::string defaultFocusSanctuaryCompanionPath();
  static std::string defaultLinkImportQueuePath();

  // --- tracked state ---
  const std::optional<QUuid>& activeChromeImportBatchId() const noexcept { return activeChromeImportBatchId_; }
  void setActiveChromeImportBatchId(std::optional<QUuid> id);
  QString activeChromeImportBatchIdText() const;

  const std::map<std::int64_t, AutoExportStatus>& autoExportStatuses() const noexcept { return autoExportStatuses_; }
  void setAutoExportStatuses(std::map<std::int64_t, AutoExportStatus> statuses);
  void setAutoExportStatus(std::int64_t articleId, std::optional<AutoExportStatus> status);
  int autoExportStatusCount() const { return static_cast<int>(autoExportStatuses_.size()); }

  // Set while complete data removal is being prepared, and once it has closed the database:
  // automatic work stops then.
  bool completeDataRemovalPreparationActive = false;
  bool completeDataRemovalDatabaseClosed = false;
  // Set by the preparation when the app found one of its keys in the keyring and could not
  // remove it: the removal script must then report the keyring's items removed.
  bool completeDataRemovalKeyringSecretsLeft = false;

  // --- complete data removal (app_services_data_removal.cpp) ---
  // Brings the app to rest before the removal script runs: seals local writes and waits for the
  // running ones, stops automatic work and the running browser import's publishing and waits for
  // the imports and exports to end (all without blocking the interface thread), removes the app's
  // keys from the keyring, then closes the database. Calling it again is harmless; a failed close
  // is tried again.
  QCoro::Task<void> prepareForCompleteDataRemoval();

  // --- start-up jobs (startup_jobs.cpp) ---
  // Each waits for its delay on the event loop, then starts its collaborator's job. The rebuild
  // of damaged WeChat articles and the image backfill run only with the founder switch on.
  QCoro::Task<void> scheduleStartupStoredImportQualityRecomputationIfNeeded(std::chrono::nanoseconds delay);
  QCoro::Task<void> scheduleStartupStoredArticleImageBackfillIfNeeded(std::chrono::nanoseconds delay);
  QCoro::Task<void> scheduleStartupWeChatDamagedArticleRebuildIfNeeded(std::chrono::nanoseconds delay);
  // The sleep the start-up jobs wait with; tests replace it.
  void setStartupSleep(EventLoopSleep sleep) { startupSleep_ = std::move(sleep); }

  // --- maintenance jobs (app_services_maintenance.cpp) ---
  // The background jobs of every start among the graph's background jobs, not awaited: the four
  // article jobs one after another, and the AI rescoring beside them.
  void scheduleMaintenanceJobs();
  // At quit (and when the object goes): workers waiting for the interface thread give up, the
  // background jobs stop, waited for only the moment they take to notice (they give up their
  // network calls), and the import loops are asked to stop without being waited for. Later jobs
  // are refused.
  void stopAutomaticWork();
  // The topic folders of the export vault that scoring may use; the catalogue is built once.
  std::set<std::string> scoringVaultTopics();

  // --- AI provider settings (app_services_ai.cpp) ---
  // Each waits on the keyring on the thread pool.
  QCoro::Task<ClaudeConfig> claudeConfig();
  // All eight values or none; throws the first failure.
  QCoro::Task<void> saveClaudeConfig(ClaudeConfig config);
  QCoro::Task<std::shared_ptr<AiProxyClient>> aiProxyClient();

  // --- Ask AI (app_services_ask_ai_route.cpp) ---
  // The route of a question decided on the current AI settings (read on the thread pool: the
  // keys are in the keyring, which is asked once per run for each).
  QCoro::Task<AskAiRouteSnapshot> askAiRouteSnapshot();
  // The reader's Ask-AI streaming controller and the window's one-panel rule, one of each.
  AiStreamingController& aiStreaming() const noexcept { return *aiStreaming_; }
  LSPanelMutex& panelMutex() const noexcept { return *panelMutex_; }

  // --- import roads (app_services_imports.cpp) ---
  // What the window shows of the browser import; notifies only on change.
  const ChromeImportRunState& chromeImportRun() const noexcept { return chromeImportRun_; }
  void setChromeImportRun(ChromeImportRunState state);
  bool chromeImportRunning() const noexcept { return std::holds_alternative<ChromeImportRunState::Running>(chromeImportRun_.value); }
  bool hasActiveChromeImportBatch() const noexcept { return activeChromeImportBatchId_.has_value(); }
  // Stops the running batch at its next check; it returns what it reached, marked cancelled.
  void invalidateActiveChromeImportBatch();
  // One browser batch under a fresh identifier (a running one is superseded). `progress` is
  // called on the main thread while the batch is current. Throws the batch's error.
  QCoro::Task<ImportResult> importAllChromeWindows(std::function<void(const ChromeImportProgress&)> progress);
  // What a browser batch would do with every open tab and WeChat candidate, with counts and an
  // estimate; nothing is captured, stored or recorded. Throws the enumeration's error.
  QCoro::Task<ChromeImportPlan> scanChrome();
  // One link from an open tab or the network; throws when it cannot be imported.
  QCoro::Task<SingleImportResult> importUrlResult(QString url, bool manualFunctionalSurfaceOverride);
  // The same without the functional-page override, giving only the article (new, the stored
  // duplicate or the one kept).
  QCoro::Task<Article> importUrl(QString url);
  // The page as the graph's fetcher downloads it, the URL as given; throws the fetcher's error.
  QCoro::Task<std::string> fetchUrlContent(QString url);
  // What importing the link would bring; stores nothing.
  QCoro::Task<SingleUrlImportPreview> previewImportUrl(QString url);
  // The article fetched again from its source, through the content-upgrade check.
  QCoro::Task<SingleImportResult> reimportArticleResult(std::int64_t id);
  QCoro::Task<Article> reimportArticle(std::int64_t id);

  // --- link-import queue (app_services_imports.cpp) ---
  // Queues the links worth fetching ahead of a newly imported article and drains up to
  // `drainLimit` of them in the background.
  QCoro::Task<std::vector<LinkImportQueueDecision>> schedulePrefetchForImportedArticle(QString html, QString sourceUrl,
                                                                                      std::int64_t referrerArticleId,
                                                                                      std::int64_t drainLimit);
  QCoro::Task<LinkImportQueueDecision> enqueueArticleLinkImport(ArticleLinkImportRequest request);
  QCoro::Task<std::vector<ArticleLinkImportProcessingResult>> processQueuedArticleLinkImports(std::int64_t limit);
  QCoro::Task<std::optional<ArticleLinkImportProcessingResult>> retryQueuedArticleLinkImport(BridgeUuid id);
  QCoro::Task<std::optional<ArticleLinkImportProcessingResult>> fetchQueuedArticleLinkImport(BridgeUuid id);
  QCoro::Task<bool> removeQueuedArticleLinkImport(BridgeUuid id);

  // --- automatic imports (app_services_imports.cpp) ---
  // Start, restart or stop each loop as its stored settings say; whether it runs afterwards.
  // Call again after saving the settings, so that switching automatic import off stops it.
  bool scheduleWeChatAutoImportIfNeeded();
  bool scheduleRssAutoImportIfNeeded();
  bool isWeChatAutoImportRunning() const;
  // Asks both loops to stop and returns at once: a pass may be waiting for this thread. Each
  // future is ready once that loop's threads have ended; wait for them elsewhere.
  std::vector<std::shared_future<void>> stopImportLoops();
  bool isRssAutoImportRunning() const;
  // The sleep of both loops between passes; tests replace it before scheduling.
  using AutoImportSleep = std::function<void(double seconds, std::stop_token stop)>;
  void setAutoImportSleep(AutoImportSleep sleep) { autoImportSleep_ = std::move(sleep); }
  // Starts the refresh of the decrypted WeChat databases with the script the user confirmed,
  // when founder features and the source are on; returns at once.
  void scheduleStartupWeChatDecryptedDbRefreshIfNeeded();
  // 30 s after start-up, builds the last activity of each WeChat group on the thread pool, with
  // founder features and the decrypted-database source on.
  void scheduleStartupWeChatGroupActivityIndex();
  // The decrypted-database settings as stored now, and their all-or-nothing save (a failed write
  // keeps the earlier value). Call scheduleWeChatAutoImportIfNeeded after a save.
  WeChatDbConfig weChatDbConfig() const;
  void saveWeChatDbConfig(const WeChatDbConfig& config);
  // The feed settings as stored now (the default when absent or unreadable), and their save (a
  // failed write is dropped). Call scheduleRssAutoImportIfNeeded after a save.
  RssConfig rssConfig() const;
  void saveRssConfig(const RssConfig& config);
  // One WeChat-only import of the client's caches and decrypted databases (at most `limit` cache
  // entries), after any running refresh of the databases. Throws badRequest
  // "当前 Beta 仅启用 Chrome 导入" with founder features off.
  QCoro::Task<ImportResult> importRecentWeChatInternalBrowser(std::int64_t limit);
  // The given WeChat article candidates (a copied link's) through the WeChat pipeline; the same
  // refusal with founder features off.
  QCoro::Task<ImportResult> importWeChatArticleCandidates(std::vector<WeChatArticleCandidate> candidates);

  // --- reading flow (app_services_reading.cpp) ---
  QCoro::Task<std::vector<HighlightLibraryItem>> highlightLibrary(QString query, QString topic,
                                                                  HighlightStore::ExportState state);
  QCoro::Task<CompleteResult> completeArticleAndChooseNext(std::int64_t articleId, std::optional<std::int64_t> sessionId);
  QCoro::Task<SessionSummary> sessionSummary(std::int64_t sessionId, Article article);
  QCoro::Task<FocusMetrics> perArticleFocusMetrics(std::int64_t sessionId);
  // On the thread pool, in one read of the database.
  QCoro::Task<ReadingStatsSummary> readingStats();

  // --- AI conversations (app_services_ai_conversation.cpp) ---
  QCoro::Task<std::string> exportAiConversation(std::int64_t articleId);
  QCoro::Task<bool> clearAiConversation(std::int64_t articleId);
  QCoro::Task<AiConversation> recordAiUserQuestion(std::int64_t articleId, QString question,
                                                   std::optional<QString> selectedText, Timestamp occurredAt);
  QCoro::Task<AiConversation> recordAiAssistantAnswer(std::int64_t articleId, QString answer, Timestamp occurredAt,
                                                      std::optional<std::int64_t> usageTokens);
  QCoro::Task<AiConversation> replaceAiMessagesFrom(std::int64_t articleId, std::int64_t fromIndex,
                                                    std::vector<AiConversationMessage> messages);
  // A positive rating, and an answer copied into the note, re-export an exported article 30 s later.
  QCoro::Task<AiConversation> setAiMessageFeedback(std::int64_t articleId, std::int64_t index,
                                                   std::optional<AiMessageFeedback> feedback);
  QCoro::Task<Note> appendAiAnswerToNote(std::int64_t articleId, QString question, QString answer);

  // --- Ask AI (app_services_ask_ai.cpp) ---
  // What the streaming controller asks through (the stores, the route), made on first use.
  AskAiServices& askAiServices();
  // What the Ask-AI drawer needs; openSettings brings the settings up.
  std::unique_ptr<AskAiPanelServices> makeAskAiPanelServices(std::function<void()> openSettings);

  // --- export (app_services_export.cpp) ---
  QCoro::Task<std::string> exportHighlight(std::int64_t highlightId);
  QCoro::Task<ExportResult> exportHighlights(std::vector<std::int64_t> ids);
  QCoro::Task<std::string> exportKnowledgePreview(std::int64_t articleId);
  QCoro::Task<std::string> exportPackage(ObsidianExportPackage package, ExportTemplate exportTemplate);
  QCoro::Task<std::string> obsidianExportDir();
  QCoro::Task<void> setObsidianExportDir(QString folder);
  // Where exports go now: the chosen folder, else the default one.
  QCoro::Task<std::string> exportRoot();
  // The article's automatic export, written before a vault was chosen, moved into the vault; its
  // status then names the new path, which is returned.
  QCoro::Task<std::string> moveAutoExportIntoVault(std::int64_t articleId);
  // The notes whose latest export lies outside the folder exports go to now, and their move into
  // it: how many moved and how many stayed. The automatic exports' statuses follow the moved ones.
  QCoro::Task<int> countExportsOutsideVault();
  QCoro::Task<std::pair<int, int>> moveExportsIntoVault();
  QCoro::Task<ObsidianExportPackage> suggestExportPackage(std::int64_t articleId, bool useAI);
  // Pass-throughs of the export panel and the settings panel.
  QCoro::Task<std::optional<std::string>> existingExportPath(QString packageId);
  QCoro::Task<std::optional<std::string>> occupiedExportPath(ObsidianExportPackage package);
  QCoro::Task<ExportTemplate> defaultExportTemplate();
  QCoro::Task<std::vector<KnowledgeBaseEntry>> knowledgeBaseEntries(QString query,
                                                                   std::optional<KnowledgeBaseExportStatus> status,
                                                                   QString topic);
  QCoro::Task<std::vector<ExportTemplate>> exportTemplateList();
  QCoro::Task<void> saveExportTemplate(ExportTemplate exportTemplate);
  QCoro::Task<std::optional<ExportTemplate>> setDefaultExportTemplate(QString templateId);
  QCoro::Task<bool> deleteExportTemplate(QString templateId);

  // --- automatic export and re-export (app_services_auto_export.cpp) ---
  // Suggests and exports the article, retrying after 2, 5 and 15 s, and publishes each step in
  // autoExportStatuses. A new start for the article cancels the earlier one.
  void startAutoExport(std::int64_t articleId);
  // After the debounce, exports the article again when it was exported before; a new call for
  // the article replaces the pending one.
  void scheduleReExportIfExported(std::int64_t articleId, std::chrono::nanoseconds debounce);
  // Stops every automatic export and re-export and hands over the ones still running, for the
  // caller to await; later starts do nothing.
  std::vector<QCoro::Task<void>> prepareCompleteDataRemoval();
  // The sleep of the retry waits and the debounce; tests replace it.
  void setExportSleep(EventLoopSleep sleep) { exportSleep_ = std::move(sleep); }
  // A step an automatic export awaits before it reads the article: the window stores the note
  // text the user left unsaved, so that the export holds what the user wrote. Its failure does
  // not stop the export.
  using AutoExportPreparation = std::function<QCoro::Task<void>(std::int64_t articleId)>;
  void setAutoExportPreparation(AutoExportPreparation step) { autoExportPreparation_ = std::move(step); }

  // --- article creation (app_services_articles.cpp) ---
  // Pasted HTML, Markdown or plain text as a stored article; throws the store's error.
  QCoro::Task<Article> importPastedHtml(QString title, QString html, QString sourceUrl);

  // --- repair, bulk operations and scroll positions (app_services_articles.cpp) ---
  QCoro::Task<Article> repairArticle(std::int64_t id, QString title, QString html);
  QCoro::Task<std::int64_t> bulkComplete(std::vector<std::int64_t> ids);
  QCoro::Task<std::int64_t> bulkRestore(std::vector<std::int64_t> ids);
  QCoro::Task<std::int64_t> bulkReopenToInbox(std::vector<std::int64_t> ids);
  QCoro::Task<std::int64_t> bulkRemove(std::vector<std::int64_t> ids);
  // After a deletion, unreferenced cached images are removed in the background, but not while a
  // browser import runs (its new images are not in any article yet).
  QCoro::Task<std::int64_t> bulkDelete(std::vector<std::int64_t> ids, bool force);
  QCoro::Task<std::optional<double>> scrollPosition(std::int64_t articleId);
  QCoro::Task<void> setScrollPosition(double position, std::int64_t articleId);

 signals:
  // Articles were stored by any road (imports, the automatic loops, samples); once per turn of
  // the event loop, however many were stored in it.
  void articlesStored();
  void activeChromeImportBatchIdChanged();
  void autoExportStatusesChanged();
  void chromeImportRunChanged();
  // A pass of the automatic feed import could not read some feeds: which, and why, in one text.
  void feedPassFailed(const QString& text);

 private:
  void scheduleApplicationJobs();
  // The re-cleaning and quality repair the deferred opening of the database left, on a background job.
  void scheduleStartupRepairs();

  // Shared, so that work on the pool keeps what it uses alive.
  std::shared_ptr<ServiceGraph> graph_;
  std::shared_ptr<std::atomic<bool>> storedArticlesAnnounced_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<QUuid> activeChromeImportBatchId_;
  std::map<std::int64_t, AutoExportStatus> autoExportStatuses_;
  std::shared_ptr<VaultTopicCatalog> scoringVaultCatalogStorage_;
  EventLoopSleep startupSleep_;
  // Ready once the start-up repairs of the database have ended (or never ran).
  std::shared_future<void> startupRepairsEnded_;
  EventLoopSleep exportSleep_;
  AutoExportPreparation autoExportPreparation_;
  QCoro::Task<void> runAutoExport(std::int64_t articleId, std::stop_token stop);
  QCoro::Task<void> reExportAfter(std::int64_t articleId, std::chrono::nanoseconds debounce, std::stop_token stop);
  // The pending automatic export and re-export of each article, stopped when replaced.
  std::map<std::int64_t, std::stop_source> autoExportTasks_;
  std::map<std::int64_t, std::stop_source> reExportTasks_;
  // Every export and re-export that has not finished, replaced ones included.
  std::vector<QCoro::Task<void>> runningExportTasks_;
  void keepExportTask(QCoro::Task<void> task);

  // Before the controller, whose running answer may still save through it while it stops.
  std::shared_ptr<AskAiServices> askAiServices_;
  std::unique_ptr<AiStreamingController> aiStreaming_;
  std::unique_ptr<LSPanelMutex> panelMutex_;
  ChromeImportRunState chromeImportRun_;
  // The running batch's check and stop; replaced by each new batch.
  std::shared_ptr<std::atomic<bool>> chromeBatchCurrent_;
  std::stop_source chromeBatchStop_;
  std::shared_ptr<LinkImportQueueDriver> linkImportQueueDriver();
  std::shared_ptr<LinkImportQueueDriver> linkImportQueueDriver_;
  AutoImportSleep autoImportSleep_;
  std::unique_ptr<AutoImportLoop> autoImportTask_;
  std::unique_ptr<AutoImportLoop> rssImportTask_;
};

}  // namespace ls
