#pragma once

// The settings window's form state: the appearance, reading, focus-timer, update, version,
// onboarding and import-source sections, which sections show, the window's place in the
// one-panel rule and its Esc rule, and the section models of the Obsidian folder, WeChat groups,
// feeds, AI providers and data removal. Main thread only; the user-default preferences are
// written the moment they change, the reading values then rewrite their settings row.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "app/ui/app_appearance.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/feature_gate.h"

namespace ls {

class AiProviderSection;

class DataRemovalSection;
class LSPanelMutex;
class ObsidianFolderSection;
class RssSection;
class SettingsStore;
class UserDefaults;
class WeChatGroupSection;

class SettingsPanelModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT FINAL)
  Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged FINAL)
  Q_PROPERTY(QStringList appearanceOptions READ appearanceOptions CONSTANT FINAL)
  Q_PROPERTY(QString preset READ preset WRITE choosePreset NOTIFY readingChanged FINAL)
  Q_PROPERTY(QStringList presetOptions READ presetOptions CONSTANT FINAL)
  Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY readingChanged FINAL)
  Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY readingChanged FINAL)
  Q_PROPERTY(double paragraphSpacing READ paragraphSpacing WRITE setParagraphSpacing NOTIFY readingChanged FINAL)
  Q_PROPERTY(double contentWidth READ contentWidth WRITE setContentWidth NOTIFY readingChanged FINAL)
  Q_PROPERTY(bool focusPomodoroEnabled READ focusPomodoroEnabled WRITE setFocusPomodoroEnabled NOTIFY focusChanged FINAL)
  Q_PROPERTY(int focusPomodoroDurationMinutes READ focusPomodoroDurationMinutes WRITE setFocusPomodoroDurationMinutes NOTIFY focusChanged FINAL)
  Q_PROPERTY(bool chromeSourceEnabled READ chromeSourceEnabled WRITE setChromeSourceEnabled NOTIFY chromeSourceChanged FINAL)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY updatesChanged FINAL)
  Q_PROPERTY(QString updateStatusText READ updateStatusText NOTIFY updatesChanged FINAL)
  Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)
  Q_PROPERTY(bool showFocusSection READ showFocusSection CONSTANT FINAL)
  Q_PROPERTY(bool showUpdatesSection READ showUpdatesSection CONSTANT FINAL)
  Q_PROPERTY(bool showWeChatSection READ showWeChatSection CONSTANT FINAL)
  Q_PROPERTY(bool showRssSection READ showRssSection CONSTANT FINAL)
  Q_PROPERTY(bool showAiSections READ showAiSections CONSTANT FINAL)
  Q_PROPERTY(bool showDataRemovalSection READ showDataRemovalSection CONSTANT FINAL)
  Q_PROPERTY(QObject* obsidian READ obsidianObject CONSTANT FINAL)
  Q_PROPERTY(QObject* weChat READ weChatObject CONSTANT FINAL)
  Q_PROPERTY(QObject* rss READ rssObject CONSTANT FINAL)
  Q_PROPERTY(QObject* ai READ aiObject CONSTANT FINAL)
  Q_PROPERTY(QObject* dataRemoval READ dataRemovalObject CONSTANT FINAL)
  // The import sources' bridge set-up block and WeChat row; none shows the plain switch.
  Q_PROPERTY(QObject* chromeSetup READ chromeSetup CONSTANT FINAL)
  Q_PROPERTY(QObject* weChatSource READ weChatSource CONSTANT FINAL)
  // The section the window opens at, by the objectName of its group ("sectionImportSources");
  // empty: the top.
  Q_PROPERTY(QString initialSection READ initialSection CONSTANT FINAL)

 public:
  static constexpr const char* kWindowTitle = "栖铃 设置";
  static constexpr const char* kOnboardingStatusKey = "ls.beta.onboarding.status";
  static constexpr const char* kFocusEnabledKey = "focusPomodoroEnabled";
  static constexpr const char* kFocusDurationKey = "focusPomodoroDurationMinutes";

  struct Dependencies {
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<UserDefaults> defaults;
    std::function<bool(FeatureGate)> featureGate;
    QPointer<AppUpdateController> updateController;  // none: updates unavailable
    std::string versionText;
    LSPanelMutex* panelMutex = nullptr;
    std::function<void(AppAppearance)> applyAppearance;
    // Posts an application notification ("ls.beta.reopenOnboarding").
    std::function<void(const QString&)> postNotification;
  };

  // The section models become children of the panel; the two that depend on founder features
  // are still made (and simply not shown) when their gate is closed.
  SettingsPanelModel(Dependencies dependencies, ObsidianFolderSection* obsidian, WeChatGroupSection* weChat,
                     RssSection* rss, AiProviderSection* ai, DataRemovalSection* dataRemoval,
                     QObject* parent = nullptr);
  ~SettingsPanelModel() override;

  QString windowTitle() const { return QString::fromUtf8(kWindowTitle); }
  QString initialSection() const { return initialSection_; }
  // Before the window is made.
  void setInitialSection(QString section) { initialSection_ = std::move(section); }
  QString appearance() const;
  void setAppearance(const QString& raw);
  QStringList appearanceOptions() const;
  QString preset() const;
  // Stores the chosen preset and, when it names one, applies its four numbers. Choosing the preset
  // already stored changes nothing, even after a slider moved.
  void choosePreset(const QString& raw);
  QStringList presetOptions() const;
  double fontSize() const;
  double lineHeight() const;
  double paragraphSpacing() const;
  double contentWidth() const;
  void setFontSize(double value);
  void setLineHeight(double value);
  void setParagraphSpacing(double value);
  void setContentWidth(double value);
  bool focusPomodoroEnabled() const;
  void setFocusPomodoroEnabled(bool enabled);
  int focusPomodoroDurationMinutes() const;
  void setFocusPomodoroDurationMinutes(int minutes);
  bool chromeSourceEnabled() const;
  void setChromeSourceEnabled(bool enabled);
  bool canCheckForUpdates() const;
  QString updateStatusText() const;
  QString versionText() const { return versionText_; }
  bool showFocusSection() const { return gate(FeatureGate::focusPomodoro); }
  bool showUpdatesSection() const { return gate(FeatureGate::checkForUpdates); }
  bool showWeChatSection() const { return gate(FeatureGate::weChatImport); }
  bool showRssSection() const { return gate(FeatureGate::rssSubscription); }
  bool showAiSections() const { return gate(FeatureGate::aiInternalConfig); }
  bool showDataRemovalSection() const { return gate(FeatureGate::completeDataRemoval); }

  ObsidianFolderSection* obsidian() const { return obsidian_; }
  WeChatGroupSection* weChat() const { return weChat_; }
  RssSection* rss() const { return rss_; }
  AiProviderSection* ai() const { return ai_; }
  DataRemovalSection* dataRemoval() const { return dataRemoval_; }
  QObject* obsidianObject() const;
  QObject* weChatObject() const;
  QObject* rssObject() const;
  QObject* aiObject() const;
  QObject* dataRemovalObject() const;
  QObject* chromeSetup() const { return chromeSetup_; }
  QObject* weChatSource() const { return weChatSource_; }
  // Set once by the factory, before the window shows.
  void setImportSources(QObject* chromeSetup, QObject* weChatSource) {
    chromeSetup_ = chromeSetup;
    weChatSource_ = weChatSource;
  }

  // A slider's value with its format ("%.0f" or "%.2f"), a point as decimal separator.
  Q_INVOKABLE static QString formatValue(double value, int decimals);

  // Fills every section from the stores; run each time the window is shown.
  Q_INVOKABLE void load();
  // The window was shown or went away: its place in the one-panel rule.
  Q_INVOKABLE void windowShown();
  Q_INVOKABLE void windowHidden();
  // Whether Esc closes the window: not while data removal holds the cleanup lock.
  Q_INVOKABLE bool escapeCloses() const;
  Q_INVOKABLE void checkForUpdates();
  // Removes the onboarding mark; with `reopenNow` the main window reopens the tour at once.
  Q_INVOKABLE void resetOnboarding(bool reopenNow);

 signals:
  void appearanceChanged();
  void readingChanged();
  void focusChanged();
  void chromeSourceChanged();
  void updatesChanged();
  // Another panel opened: the window closes itself.
  void closeRequested();

 private:
  bool gate(FeatureGate feature) const;
  void setReadingValue(std::string_view key, double value);
  void persistReading();

  Dependencies deps_;
  QString versionText_;
  QString initialSection_;
  ObsidianFolderSection* obsidian_;
  WeChatGroupSection* weChat_;
  RssSection* rss_;
  AiProviderSection* ai_;
  DataRemovalSection* dataRemoval_;
  QObject* chromeSetup_ = nullptr;
  QObject* weChatSource_ = nullptr;
};

}  // namespace ls
