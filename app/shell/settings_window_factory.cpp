/*
 * Wires the settings window's model over the application's services. Each section gets a
 * Dependencies struct made mostly of closures, the sections are built from these structs, and the
 * panel model takes the sections. The closures hold stores as shared pointers and reach the
 * service object through a QPointer, so a late call finds either a live object or a null it checks
 * for. The order matters at the end: the removal controller, its adapter and the import source
 * rows take the finished model as parent, so they come after it.
 */
#include "app/shell/settings_window_factory.h"

#include "app/importsetup/chrome_setup_model.h"
#include "app/importsetup/import_source_row_model.h"
#include "app/services/ai_settings.h"
#include "app/services/app_services.h"
#include "app/services/html_fetching.h"
#include "app/settings/ai_provider_section.h"
#include "app/settings/data_removal_section.h"
#include "app/settings/obsidian_folder_section.h"
#include "app/settings/rss_section.h"
#include "app/settings/settings_panel_model.h"
#include "app/settings/wechat_group_section.h"
#include "app/shell/complete_data_removal_adapter.h"
#include "app/shell/complete_data_removal_wiring.h"
#include "app/ui/app_version_info.h"
#include "app/ui/design_tokens.h"
#include "core/channel/distribution_channel.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/ai/claude_client.h"
#include "core/ai/claude_provider_settings.h"
#include "core/ai/secret_store.h"
#include "core/defaults/user_defaults.h"
#include "core/knowledge/obsidian_vault.h"
#include "import/capture/chrome_extension_connection_checker.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "import/images/article_image_cache.h"
#include "import/settings/import_source_preferences.h"
#include "import/wechat/wechat_decrypted_db_source.h"

namespace ls {

namespace {

// The WeChat source's row, behind its feature gate; it checks the bridge over the channel's socket.
QObject* weChatSourceRow(AppServices& services, QObject* parent) {
  // A source missing from the catalog and a closed gate both give null, which the caller passes on
  // as the row.
  const ConnectedImportSource* source = ImportSourceCatalog::source("wechat");
  if (!source || !services.featureGate(FeatureGate::weChatImport)) return nullptr;
  const DistributionChannel channel = DistributionChannel::current();
  // The requester, the connection checker and the permission checker are nested by shared
  // pointers, so the row keeps the whole chain alive through the outermost one.
  auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(channel.chromeBridgeSocketURL(),
                                                                     UnixSocketChromeBridgeRequester::defaultTimeout);
  auto checker = std::make_shared<DefaultImportSourcePermissionChecker>(
      std::make_shared<ChromeExtensionConnectionChecker>(std::move(requester)));
  // The row keeps its state under the channel's own bundle identifier, the same channel whose
  // socket the checker asks.
  return new ImportSourceRowModel(*source, std::move(checker), UserDefaults::shared(channel.bundleIdentifier()),
                                  parent);
}

// These two answer with zeros once the service object is gone, so the Obsidian section still gets
// a task it can await.
QCoro::Task<int> noExportsOutside() { co_return 0; }
QCoro::Task<std::pair<int, int>> noExportsMoved() { co_return std::pair{0, 0}; }

}  // namespace


SettingsPanelModel* makeSettingsPanelModel(AppServices& services, const SettingsWindowContext& context,
                                           QObject* parent) {
  const ServiceGraph& graph = services.graph();
  // Shared, so that work on the pool keeps what it uses alive after the window closed.
  auto settings = graph.settings;
  auto secrets = graph.secrets;
  auto session = graph.claudeSession;
  auto fetcher = graph.htmlFetcher;

  ObsidianFolderSection::Dependencies obsidian;
  obsidian.settings = settings;
  obsidian.vaultListFiles = graph.vaultLocations.vaultListFiles;
  // Copies the locations into the closure, so resolving the default folder later does not reach
  // back into the graph.
  obsidian.defaultExportDir = [locations = graph.vaultLocations] {
    return ObsidianVault::resolveDefaultExportDir(locations);
  };
  // Turns null when the service object is destroyed; both export closures test it before each
  // call.
  QPointer<AppServices> exportServices(&services);
  obsidian.countExportsOutside = [exportServices]() {
    return exportServices ? exportServices->countExportsOutsideVault() : noExportsOutside();
  };
  obsidian.moveExportsInside = [exportServices]() {
    return exportServices ? exportServices->moveExportsIntoVault() : noExportsMoved();
  };

  WeChatGroupSection::Dependencies weChat;
  weChat.settings = settings;
  weChat.founderFeaturesEnabled = graph.founderFeaturesEnabled;
  // The graph's own finders: a private graph's find nothing in the user's folders.
  const auto asPath = [](std::function<std::optional<std::string>()> find) {
    // An empty finder and a finder without a result both end as nullopt, so the section handles
    // one case. A found "/data/wx" comes back as the path /data/wx; whether it exists is not
    // checked here.
    return [find = std::move(find)]() -> std::optional<std::filesystem::path> {
      auto found = find ? find() : std::nullopt;
      if (!found) return std::nullopt;
      return std::filesystem::path(*found);
    };
  };
  weChat.autodetectRoot = asPath(graph.weChatDecryptedDbRootAutodetector);
  weChat.autodetectRefreshScript = asPath(graph.weChatNessamoRefreshScriptAutodetector);
  weChat.rescheduleAutoImport = context.rescheduleWeChatAutoImport;
  weChat.lastMessageTime = context.weChatLastMessageTime;
  // A lookup given by the window wins; only an empty one is replaced by reading the decrypted
  // copy.
  if (!weChat.lastMessageTime) {
    weChat.lastMessageTime = [](const std::filesystem::path& root, const std::string& username) {
      return WeChatDecryptedDbSource::lastMessageTime(root, username);
    };
  }
  weChat.imageCacheInfo = [] { return ArticleImageCache::shared().cacheInfo(); };

  RssSection::Dependencies rss;
  rss.settings = settings;
  rss.rescheduleAutoImport = context.rescheduleRssAutoImport;
  // Without a fetcher rss.fetch stays empty, rather than becoming a closure that would call
  // through a null pointer.
  if (fetcher) rss.fetch = [fetcher](const std::string& url) { return fetcher->fetchHtml(url); };

  AiProviderSection::Dependencies ai;
  ai.loadStored = [settings, secrets] {
    // The stored values are read through both the settings and the secrets. With either one
    // missing the result is a default-constructed set of values.
    if (!settings || !secrets) return ClaudeConfigValues{};
    return ClaudeProviderSettings(*settings, *secrets).storedValues();
  };
  // The application's graph lives for the whole run, longer than any save it starts.
  const ServiceGraph* graphForSave = &graph;
  ai.save = [graphForSave](const ClaudeConfig& config) { saveClaudeConfig(*graphForSave, config); };
  // The connection test sends a real question under the config it is given, not the stored one, so
  // values can be tried before they are saved. The prompt asks for a single character back to keep
  // the reply short.
  ai.ask = [session](const ClaudeConfig& config) {
    return ClaudeClient(config, session).askQuestion("连通性测试", "这是一条测试请求。", "", "请只回复一个字：好");
  };
  ai.usage = [] { return AskAiUsageStore::shared().snapshot(std::chrono::system_clock::now()); };
  ai.environment = graph.claudeEnvironment;
  // Gathered anew at each call, the credentials file's notice before the keyring's. The file is
  // read only when the graph allows it, and the keyring is not probed, only asked whether it is
  // already known to be unavailable. With both in trouble the list has two entries; with neither
  // it is empty.
  ai.notices = [secrets, environment = graph.claudeEnvironment, readsFile = graph.readsAiCredentialsFile] {
    std::vector<std::string> notices;
    if (readsFile) {
      if (auto notice = AiCredentialsFile::read(environment).notice) notices.push_back(std::move(*notice));
    }
    if (secrets && secrets->knownUnavailable()) notices.push_back(keyringMissingNotice());
    return notices;
  };

  SettingsPanelModel::Dependencies panel;
  panel.settings = settings;
  panel.defaults = ImportSourcePreferences::standardDefaults();
  QPointer<AppServices> servicesGuard(&services);
  // Once the service object is gone each gate reads as closed.
  panel.featureGate = [servicesGuard](FeatureGate gate) { return servicesGuard && servicesGuard->featureGate(gate); };
  panel.updateController = context.updateController;
  panel.versionText = AppVersionInfo::current().displayString();
  panel.panelMutex = context.panelMutex;
  // Without design tokens applyAppearance stays empty; with them, a change that comes after their
  // destruction is dropped.
  if (context.tokens) {
    QPointer<DesignTokens> tokens(context.tokens);
    panel.applyAppearance = [tokens](AppAppearance appearance) {
      if (tokens) tokens->setAppearance(appearance);
    };
  }

  // The given controller may be null here. The section is built regardless, and a controller is
  // supplied below once the model exists.
  auto* dataRemoval = new DataRemovalSection(context.dataRemoval);
  // The Dependencies structs are moved away here, so a field set on them after this line would not
  // reach its section.
  auto* model = new SettingsPanelModel(std::move(panel), new ObsidianFolderSection(std::move(obsidian)),
                                       new WeChatGroupSection(std::move(weChat)), new RssSection(std::move(rss)),
                                       new AiProviderSection(std::move(ai)), dataRemoval, parent);
  if (!context.dataRemoval) {
    // The panel owns the one controller it drives.
    auto* controller = makeCompleteDataRemovalController(services, model).release();
    // The section drives the controller through this adapter. Both hang on the model, so they last
    // as long as the section can call them.
    auto* adapter = new CompleteDataRemovalAdapter(controller, model);
    dataRemoval->setController(adapter);
  }
  model->setInitialSection(context.initialSection);
  // Set after construction because the Chrome setup and the row take the model as their parent.
  // The row may be null, as when the WeChat gate is closed.
  model->setImportSources(new ChromeSetupModel(ChromeSetupModel::standardDependencies(true), model),
                          weChatSourceRow(services, model));
  return model;
}

}  // namespace ls
