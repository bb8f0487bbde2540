#pragma once

// The two ways a service graph comes about. The application's wiring opens the database in the
// data folder and keeps the queue and sanctuary files beside it, under the process-wide write
// barrier. The injected wiring takes every collaborator from its caller, keeps the link queue
// and the sanctuary stores in memory behind a private barrier, and defaults to parts that never
// leave the machine: a network that refuses every request, a fetcher that fails, images left as
// they are in an image cache of its own, AI keys in memory, no credentials file, and the vault
// beside the database.
//
// Both seal the reading sessions an earlier run left open as soon as the database is at hand,
// and neither schedules anything: scheduling belongs to the service object.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/services/service_graph.h"
#include "core/linkimport/link_prefetch_planner.h"
#include "import/wechat/wechat_decrypted_db_refresh.h"

namespace ls {

struct AppServicesDependencies {
  std::shared_ptr<const DezavIdazirod> database;
  std::shared_ptr<ChromeCapturing> chromeCapture;
  std::shared_ptr<ChromeTabRenderCapturing> tabRenderCapture;
  LinkPrefetchOptions linkPrefetchOptions;
  std::shared_ptr<HtmlFetching> htmlFetcher;  // null: fails every fetch
  std::shared_ptr<ArticleExtracting> extractor;
  std::optional<std::string> renderedContentScript;
  std::shared_ptr<const ArticleImageLocalizing> articleImageLocalizer;  // null: leaves HTML as it is
  bool founderFeaturesEnabled = false;
  bool includeWeChatInternalBrowserImport = false;  // only with the founder switch
  int maxConcurrentChromeProcessingTasks = 4;       // below 1 becomes 1
  double chromeImportItemWatchdogTimeout = 30;      // below 0 becomes 0
  bool persistsChromeImportArtifacts = true;
  bool weChatWindowImportEnabled = false;
  // Asked only while the founder switch is on; empty: weChatWindowImportEnabled.
  std::function<bool()> weChatWindowImportEnabledProvider;
  // The WeChat sources; each left empty takes a default that reads nothing of the user's:
  // no in-app browser or decrypted-database candidates, nothing found by the autodetectors, the
  // settings read from the database, and the index built in the background.
  std::function<std::vector<WeChatArticleCandidate>(std::int64_t limit)> weChatInternalBrowserCandidatesProvider;
  std::function<std::vector<WeChatArticleCandidate>()> weChatDecryptedDbCandidatesProvider;
  std::function<WeChatDbConfig()> weChatDbConfigProvider;
  std::function<std::optional<std::string>()> weChatDecryptedDbRootAutodetector;
  std::function<std::optional<std::string>()> weChatNessamoRefreshScriptAutodetector;
  // The refresh coordinator's run: the runner when given, else the launcher answering success,
  // else the script run as a process.
  std::function<WeChatDecryptedDbRefreshResult(const std::filesystem::path&, std::stop_token)>
      weChatDecryptedDbRefreshRunner;
  std::function<void(const std::filesystem::path&)> weChatDecryptedDbRefreshLauncher;
  double weChatDecryptedDbRefreshTimeout = 120;  // below 0 becomes 0
  std::function<void(double seconds, std::stop_token)> weChatDecryptedDbRefreshSleep;  // empty: the watchdog's
  std::function<void(std::shared_ptr<WeChatGroupActivityIndex>, std::string)> weChatGroupActivityIndexScheduler;
  // Null enumerator: no window path; null source: the windows' links through the free-text rule.
  std::shared_ptr<const WeChatAXWindowEnumerating> weChatAXWindowEnumerator;
  std::shared_ptr<const WeChatWindowImportSource> weChatWindowImportSource;
  std::shared_ptr<WeChatArticleImportDrafting> weChatArticleImporter;  // null: the cache-first pipeline
  ExportAssistantProvider exportAssistant;
  TopicClassifierProvider topicClassifier;  // empty: a rule-based classifier
  // Null: one over the graph's WeChat pipeline that looks up no signed link in the user's cache.
  std::shared_ptr<WeChatDamagedArticleRebuilding> weChatDamagedArticleRebuilder;
  std::shared_ptr<StoredImportQualityRecomputing> storedImportQualityRecomputer;  // null: the default one
  std::shared_ptr<HttpClient> aiProxySession;  // null: the resolved claude session
  AiEnvironment claudeEnvironment;
  std::shared_ptr<HttpClient> claudeSession;  // null: the hermetic session rule
  // Beyond the designated initializer's labels, so that nothing reaches the user's folders.
  std::shared_ptr<SecretStore> secrets;  // null: in memory
  std::optional<ObsidianVault::DefaultLocations> vaultLocations;  // null: no Obsidian lists, a private folder
  // Null: a cache of the graph's own, in the vault's application folder (else a private temporary
  // folder), never the process-wide one.
  ArticleImageCache* articleImageCache = nullptr;
  std::shared_ptr<const Clock> clock;               // null: the system clock
};

// The environment key that lets a private graph reach the real AI services.
inline constexpr std::string_view kLiveAiTestsEnvironmentKey = "LARKSPAN_RUN_LIVE_AI_TESTS";

// Never schedules; throws only the knowledge tables' error.
ServiceGraph buildInjectedServiceGraph(AppServicesDependencies dependencies);

struct ApplicationGraphOptions {
  std::shared_ptr<HttpClient> aiProxySession;  // the program entry passes none
  bool founderFeaturesEnabled = false;
  std::filesystem::path dataDirectory;  // where the database, queue and sanctuary files live
  std::filesystem::path chromeBridgeSocketPath;
  std::shared_ptr<SecretStore> secrets;  // null: the desktop's keyring
};

// The application's wiring on the options' folders. Throws when the database cannot be opened or
// migrated, or the knowledge tables cannot be created; nothing is kept then.
ServiceGraph buildApplicationServiceGraph(ApplicationGraphOptions options);

}  // namespace ls
