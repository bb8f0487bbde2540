/*
 * Backs the settings window with values read straight from the user defaults, so the getters hold
 * no cached copy that could go stale. A setter compares with the current value, writes the key and
 * emits the signal that makes bound controls read again. Reading values take one more step:
 * persistReading() gathers the mirrored keys and rewrites the settings row. The feed, AI, folder,
 * group and removal sections are separate child objects, which load() refreshes where they have
 * something to load. Optional collaborators are tested before use, so the panel also works without
 * them.
 */
#include "app/settings/settings_panel_model.h"

#include <cmath>

#include "app/settings/ai_provider_section.h"
#include "app/settings/data_removal_section.h"
#include "app/settings/obsidian_folder_section.h"
#include "app/settings/reading_settings_preset.h"
#include "app/settings/rss_section.h"
#include "app/settings/wechat_group_section.h"
#include "app/ui/app_notifications.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/defaults/user_defaults.h"
#include "import/settings/import_source_preferences.h"

namespace ls {

// versionText_ reads from deps_ because `dependencies` has already been moved from; this relies on
// deps_ being declared before it in the class.
SettingsPanelModel::SettingsPanelModel(Dependencies dependencies, ObsidianFolderSection* obsidian,
                                       WeChatGroupSection* weChat, RssSection* rss, AiProviderSection* ai,
                                       DataRemovalSection* dataRemoval, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      versionText_(QString::fromStdString(deps_.versionText)),
      obsidian_(obsidian),
      weChat_(weChat),
      rss_(rss),
      ai_(ai),
      dataRemoval_(dataRemoval) {
  // The casts give the five pointers one common type for the list. A null section is skipped, and
  // the others are deleted together with the panel.
  for (QObject* section : {static_cast<QObject*>(obsidian_), static_cast<QObject*>(weChat_),
                           static_cast<QObject*>(rss_), static_cast<QObject*>(ai_), static_cast<QObject*>(dataRemoval_)})
    if (section) section->setParent(this);
  // Both signals feed updatesChanged because the button state and the status text share that one
  // notification.
  if (deps_.updateController) {
    connect(deps_.updateController, &AppUpdateController::canCheckForUpdatesChanged, this,
            &SettingsPanelModel::updatesChanged);
    connect(deps_.updateController, &AppUpdateController::journeyStatusChanged, this,
            &SettingsPanelModel::updatesChanged);
  }
}

// The mutex is held as a raw pointer, so it has to outlive this model.
SettingsPanelModel::~SettingsPanelModel() {
  // A window that goes away with its model leaves the one-panel rule.
  if (deps_.panelMutex) deps_.panelMutex->notifyClosed(LSPanelIdentity::settings);
}

// Without a gate function every feature counts as closed and its section stays hidden.
bool SettingsPanelModel::gate(FeatureGate feature) const { return deps_.featureGate && deps_.featureGate(feature); }

// These conversions live here because the header only forward-declares the section classes, and
// turning a pointer into QObject* needs the full type.
QObject* SettingsPanelModel::obsidianObject() const { return obsidian_; }
QObject* SettingsPanelModel::weChatObject() const { return weChat_; }
QObject* SettingsPanelModel::rssObject() const { return rss_; }
QObject* SettingsPanelModel::aiObject() const { return ai_; }
QObject* SettingsPanelModel::dataRemovalObject() const { return dataRemoval_; }

QString SettingsPanelModel::appearance() const {
  return QString::fromStdString(deps_.defaults->string(AppAppearances::storageKey, "跟随系统"));
}

// Stores the text as given and hands the parsed appearance to the callback before the signal goes
// out.
void SettingsPanelModel::setAppearance(const QString& raw) {
  if (appearance() == raw) return;
  const std::string text = raw.toStdString();
  deps_.defaults->set(AppAppearances::storageKey, text);
  if (deps_.applyAppearance) deps_.applyAppearance(AppAppearances::fromStored(text));
  emit appearanceChanged();
}

QStringList SettingsPanelModel::appearanceOptions() const {
  QStringList options;
  for (AppAppearance appearance : AppAppearances::allCases)
    options.append(QString::fromUtf8(AppAppearances::rawValue(appearance).data()));
  return options;
}

QString SettingsPanelModel::preset() const { return QString::fromStdString(ReadingPreferences::preset(*deps_.defaults)); }

// The name is stored apart from the four numbers, and sliders never touch it. One readingChanged
// at the end covers the name and all four values.
void SettingsPanelModel::choosePreset(const QString& raw) {
  if (preset() == raw) return;
  deps_.defaults->set(ReadingPreferenceKeys::preset, raw.toStdString());
  ReadingPreferences::applyPreset(raw.toStdString(), *deps_.defaults, *deps_.settings);
  emit readingChanged();
}

QStringList SettingsPanelModel::presetOptions() const {
  QStringList options;
  for (ReadingSettingsPreset preset : ReadingSettingsPresets::allCases)
    options.append(QString::fromUtf8(ReadingSettingsPresets::rawValue(preset).data()));
  return options;
}

double SettingsPanelModel::fontSize() const { return ReadingPreferences::current(*deps_.defaults).fontSize; }
double SettingsPanelModel::lineHeight() const { return ReadingPreferences::current(*deps_.defaults).lineHeight; }
double SettingsPanelModel::paragraphSpacing() const {
  return ReadingPreferences::current(*deps_.defaults).paragraphSpacing;
}
double SettingsPanelModel::contentWidth() const { return ReadingPreferences::current(*deps_.defaults).contentWidth; }

void SettingsPanelModel::setReadingValue(std::string_view key, double value) {
  // NAN as the fallback equals nothing, so a key without a stored number never counts as
  // unchanged, and the first choice is written even if it matches the default on screen.
  // Non-finite input is stopped here because save() would refuse the row after the key had been
  // changed.
  if (!std::isfinite(value) || deps_.defaults->doubleValue(key, NAN) == value) return;
  deps_.defaults->set(key, value);
  persistReading();
  emit readingChanged();
}

void SettingsPanelModel::setFontSize(double value) { setReadingValue(ReadingPreferenceKeys::fontSize, value); }
void SettingsPanelModel::setLineHeight(double value) { setReadingValue(ReadingPreferenceKeys::lineHeight, value); }
void SettingsPanelModel::setParagraphSpacing(double value) {
  setReadingValue(ReadingPreferenceKeys::paragraphSpacing, value);
}
void SettingsPanelModel::setContentWidth(double value) { setReadingValue(ReadingPreferenceKeys::contentWidth, value); }

// Reads all values back from the defaults, so it must run after the changed key is set; the row is
// replaced as a whole and needs the untouched values and the theme too.
void SettingsPanelModel::persistReading() {
  ReadingPreferences::save(ReadingPreferences::current(*deps_.defaults), *deps_.settings);
}

bool SettingsPanelModel::focusPomodoroEnabled() const { return deps_.defaults->boolValue(kFocusEnabledKey, false); }

void SettingsPanelModel::setFocusPomodoroEnabled(bool enabled) {
  if (focusPomodoroEnabled() == enabled) return;
  deps_.defaults->set(kFocusEnabledKey, enabled);
  emit focusChanged();
}

int SettingsPanelModel::focusPomodoroDurationMinutes() const {
  return static_cast<int>(deps_.defaults->integer(kFocusDurationKey, 25));
}

void SettingsPanelModel::setFocusPomodoroDurationMinutes(int minutes) {
  // Compares with the fallback too: with nothing stored, setting 25 writes nothing, and the getter
  // still returns 25.
  if (focusPomodoroDurationMinutes() == minutes) return;
  deps_.defaults->set(kFocusDurationKey, minutes);
  emit focusChanged();
}

bool SettingsPanelModel::chromeSourceEnabled() const {
  // On until switched off, unlike the focus timer, which starts off.
  return deps_.defaults->boolValue(ImportSourcePreferenceKeys::chromeEnabled, true);
}

void SettingsPanelModel::setChromeSourceEnabled(bool enabled) {
  if (chromeSourceEnabled() == enabled) return;
  deps_.defaults->set(ImportSourcePreferenceKeys::chromeEnabled, enabled);
  emit chromeSourceChanged();
}

bool SettingsPanelModel::canCheckForUpdates() const {
  // updateController is a QPointer and turns null when the controller is destroyed, so it is
  // tested on each call.
  return deps_.updateController && deps_.updateController->canCheckForUpdates();
}

QString SettingsPanelModel::updateStatusText() const {
  if (!deps_.updateController) return QString::fromStdString(AppUpdateJourneyStatus{}.message());
  return deps_.updateController->statusMessage();
}

QString SettingsPanelModel::formatValue(double value, int decimals) {
  // Negative decimals count as 0: 1.5 with 2 decimals gives "1.50", and 18 with -1 gives "18".
  return QString::number(value, 'f', decimals < 0 ? 0 : decimals);
}

void SettingsPanelModel::load() {
  if (ai_) ai_->load();
  if (obsidian_) obsidian_->load();
  if (weChat_) weChat_->load();
  if (rss_) rss_->load();
  if (ai_) ai_->refreshUsage();
  // The preferences need no loading; the signals only make the bindings read the defaults again.
  emit appearanceChanged();
  emit readingChanged();
  emit focusChanged();
  emit chromeSourceChanged();
}

void SettingsPanelModel::windowShown() {
  if (!deps_.panelMutex) return;
  // The callback may run after the model is gone; the guarded pointer is then null and nothing is
  // emitted.
  QPointer<SettingsPanelModel> self(this);
  deps_.panelMutex->requestOpen(LSPanelIdentity::settings, [self] {
    if (self) emit self->closeRequested();
  });
}

// The destructor reports the same closing, so the mutex can be told twice for one showing.
void SettingsPanelModel::windowHidden() {
  if (deps_.panelMutex) deps_.panelMutex->notifyClosed(LSPanelIdentity::settings);
}

// Without a removal section nothing can hold the lock, and Esc closes the window.
bool SettingsPanelModel::escapeCloses() const { return !(dataRemoval_ && dataRemoval_->isCleanupLocked()); }

void SettingsPanelModel::checkForUpdates() {
  // Asks again at the moment of the call, which also covers a missing controller.
  if (canCheckForUpdates()) deps_.updateController->checkForUpdates();
}

void SettingsPanelModel::resetOnboarding(bool reopenNow) {
  deps_.defaults->remove(kOnboardingStatusKey);
  if (!reopenNow) return;
  const QString name = QString::fromLatin1(AppNotificationNames::betaReopenOnboardingRequested);
  // A supplied poster replaces the default notification center, so the request goes out once, not
  // through both.
  if (deps_.postNotification) {
    deps_.postNotification(name);
  } else {
    AppNotificationCenter::defaultCenter().post(name);
  }
}

}  // namespace ls
