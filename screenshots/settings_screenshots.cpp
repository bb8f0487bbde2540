// The settings window's screenshot scenes: the window, the whole form with every section filled,
// and the danger zone's inventory and blocking card, light and dark.
#include "screenshots/panel_screenshots.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QThreadPool>

#include <algorithm>

#include <fstream>

#include "app/settings/ai_provider_section.h"
#include "app/settings/complete_data_removal_driving.h"
#include "app/settings/data_removal_section.h"
#include "app/settings/obsidian_folder_section.h"
#include "app/settings/reading_settings_preset.h"
#include "app/settings/rss_section.h"
#include "app/settings/settings_panel_model.h"
#include "app/settings/wechat_group_section.h"
#include "core/defaults/user_defaults.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "import/runs/wechat_db_settings.h"

namespace ls {

namespace {

// A removal controller standing still in one phase.
class StillDataRemoval final : public CompleteDataRemovalDriving {
 public:
  StillDataRemoval(Phase phase, bool locked, QObject* parent) : CompleteDataRemovalDriving(parent), phase_(phase), locked_(locked) {}
  Phase phase() const override { return phase_; }
  std::vector<Category> categories() const override {
    return {{"database", "栖铃资料库", "文章、高亮、笔记与 AI 对话", 48'300'000},
            {"images", "文章图片缓存", "已下载到本机的文章图片", 212'000'000},
            {"preferences", "偏好设置", "界面、阅读与导入来源设置", 4'096},
            {"keyring", "历史密钥环项目", "AI Key 与 Token", std::nullopt}};
  }
  std::int64_t totalByteCount() const override { return 260'304'096; }
  std::string failureMessage() const override { return "清理脚本没有删除「文章图片缓存」：权限不足。"; }
  bool isCleanupLocked() const override { return locked_; }
  QCoro::Task<void> preparePreview() override { co_return; }
  QCoro::Task<void> purge() override { co_return; }
  void quitWithoutWriteback() override {}

 private:
  Phase phase_;
  bool locked_;
};

// The stores a scene's form reads: a private database, user defaults and folders, all removed
// with the scene.
class SettingsScreenshotData : public QObject {
 public:
  explicit SettingsScreenshotData(QObject* parent) : QObject(parent) {
    const std::filesystem::path root = dir.path().toStdString();
    database = std::make_shared<const DezavIdazirod>((root / "larkspan.sqlite").string(),
                                                     ImportedHtmlStartupResanitization::skip);
    settings = std::make_shared<SettingsStore>(*database);
    defaults = std::make_shared<UserDefaults>(root / "defaults.json");
    vault = root / "Documents" / "读书笔记";
    weChatRoot = root / "wechat-decrypted";
    std::filesystem::create_directories(vault);
    std::filesystem::create_directories(weChatRoot / "message");
    script = root / "nessamo" / "refresh_db.py";
    std::filesystem::create_directories(script.parent_path());
    std::ofstream(script) << "# refresh\n";

    defaults->set(ReadingPreferenceKeys::preset, "宽松");
    ReadingPreferences::applyPreset("宽松", *defaults, *settings);
    defaults->set(SettingsPanelModel::kFocusEnabledKey, true);
    settings->set("obsidianExportDir", vault.string());

    WeChatDbConfig weChat;
    weChat.enabled = true;
    weChat.decryptedDbRoot = weChatRoot.string();
    weChat.autoImportEnabled = true;
    weChat.groups = {{"1@chatroom", "产品读书会", true}, {"2@chatroom", "AI 前沿速递", true}, {"3@chatroom", "旧群", false}};
    saveWeChatDbConfig(*settings, weChat);

    RssConfig rss;
    rss.enabled = true;
    rss.autoImportEnabled = true;
    rss.autoImportIntervalMinutes = 120;
    rss.feeds = {{"https://example.com/feed.xml", "为什么慢阅读更有效", true},
                 {"https://blog.example.org/atom", "Designing calm software", true}};
    RssConfig::save(*settings, rss);
  }

  SettingsPanelModel* model(CompleteDataRemovalDriving* removal) {
    SettingsPanelModel::Dependencies panel;
    panel.settings = settings;
    panel.defaults = defaults;
    panel.featureGate = [](FeatureGate gate) { return FeatureGates::isVisible(gate, true); };
    panel.versionText = "版本 0.9.0 · 构建 2026-12-17 09:30 (git 6eeca77) · 开发版";

    ObsidianFolderSection::Dependencies obsidian;
    obsidian.settings = settings;

    WeChatGroupSection::Dependencies weChat;
    weChat.settings = settings;
    weChat.founderFeaturesEnabled = true;
    weChat.autodetectRefreshScript = [path = script] { return std::optional<std::filesystem::path>(path); };
    weChat.imageCacheInfo = [] { return ArticleImageCache::CacheInfo{128, 212'000'000, true, "dev"}; };

    RssSection::Dependencies rss;
    rss.settings = settings;

    AiProviderSection::Dependencies ai;
    ai.loadStored = [] {
      ClaudeConfigValues values;
      values.apiKey = "sk-ant-api03-example-7f3a";
      values.model = "claude-opus-4-8";
      values.secondaryAuthToken = "short";
      return values;
    };
    ai.usage = [] {
      AskAiUsageSnapshot snapshot;
      snapshot.asks = 42;
      snapshot.successes = 40;
      snapshot.failures = 2;
      snapshot.lastProvider = "api.anthropic.com · claude-opus-4-8";
      return snapshot;
    };
    return new SettingsPanelModel(std::move(panel), new ObsidianFolderSection(std::move(obsidian)),
                                  new WeChatGroupSection(std::move(weChat)), new RssSection(std::move(rss)),
                                  new AiProviderSection(std::move(ai)), new DataRemovalSection(removal), this);
  }

  QTemporaryDir dir;
  std::shared_ptr<const DezavIdazirod> database;
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<UserDefaults> defaults;
  std::filesystem::path vault;
  std::filesystem::path weChatRoot;
  std::filesystem::path script;
};

QObject* load(QQmlEngine& engine, const char* type, SettingsPanelModel* model) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Settings/%1.qml").arg(QLatin1String(type))));
  if (!component.isReady()) return nullptr;
  return component.createWithInitialProperties({{QStringLiteral("settings"), QVariant::fromValue<QObject*>(model)}});
}

// Background loads (the keyring read, the image cache line) end before the picture; then the form
// scrolls so that the named section is at the top.
void settleAndScrollTo(QObject* view, const std::string& section) {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  if (section.empty()) return;
  auto* target = view->findChild<QQuickItem*>(QString::fromStdString(section));
  QQuickItem* flickable = nullptr;
  for (auto* item : view->findChildren<QQuickItem*>())
    if (item->inherits("QQuickFlickable")) {
      flickable = item;
      break;
    }
  if (!target || !flickable) return;
  auto* content = flickable->property("contentItem").value<QQuickItem*>();
  if (!content) return;
  const qreal y = target->mapToItem(content, QPointF(0, 0)).y() - 8;
  const qreal limit = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
  flickable->setProperty("contentY", std::clamp<qreal>(y, 0, limit));
  QCoreApplication::processEvents();
}

PanelScreenshot scene(std::string name, AppAppearance appearance, QSize size, const char* type,
                      CompleteDataRemovalDriving::Phase phase, bool locked, std::string section = {}) {
  PanelScreenshot shot;
  shot.name = std::move(name);
  shot.appearance = appearance;
  shot.size = size;
  shot.make = [type, phase, locked](QQmlEngine& engine, QObject* owner) -> QObject* {
    auto* data = new SettingsScreenshotData(owner);
    auto* model = data->model(new StillDataRemoval(phase, locked, data));
    model->load();
    return load(engine, type, model);
  };
  shot.afterShow = [section](QObject* view) { settleAndScrollTo(view, section); };
  return shot;
}

}  // namespace

std::vector<PanelScreenshot> settingsScreenshots() {
  using Phase = CompleteDataRemovalDriving::Phase;
  const QSize window(520, 480);
  const QSize page(520, 900);
  // Each page of the form starts at one section and shows those below it.
  const std::pair<const char*, const char*> pages[] = {
      {"general", "sectionFocus"},     {"obsidian-wechat", "sectionObsidian"}, {"rss-ai", "sectionRss"},
      {"ai-fallback", "sectionAiSecondary"}, {"removal", "sectionDataRemoval"},
  };
  std::vector<PanelScreenshot> scenes;
  for (auto [suffix, appearance] : {std::pair{"light", AppAppearance::light}, std::pair{"dark", AppAppearance::dark}}) {
    const std::string s = suffix;
    scenes.push_back(scene("settings-window-" + s, appearance, window, "SettingsWindow", Phase::idle, false));
    for (const auto& [pageName, section] : pages)
      scenes.push_back(scene("settings-" + std::string(pageName) + "-" + s, appearance, page, "SettingsPanel",
                             Phase::ready, false, section));
    scenes.push_back(scene("settings-removal-card-" + s, appearance, window, "SettingsPanel", Phase::failed, true));
  }
  return scenes;
}

}  // namespace ls
