/*
 * Gathers what the reader's sanctuary controller needs: stores and clock from the service graph,
 * window state from the context, and closures that ask the services, the defaults or Qt anew at
 * each call. makeReaderSanctuaryController checks the stores and fills in a missing panel mutex
 * before it builds the environment; a direct call of makeReaderSanctuaryEnvironment skips both
 * steps.
 */
#include "app/shell/sanctuary_app_wiring.h"

#include <QGuiApplication>
#include <QWindow>

#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/feature_gate.h"
#include "core/defaults/user_defaults.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "core/storage/highlight_store.h"
#include "core/storage/settings_store.h"
#include "import/settings/import_source_preferences.h"

namespace ls {

namespace {
// Both keys are read from the user defaults, not from the SettingsStore behind readSetting and
// writeSetting.
constexpr const char* kPomodoroEnabledKey = "focusPomodoroEnabled";
constexpr const char* kPomodoroMinutesKey = "focusPomodoroDurationMinutes";
}  // namespace

ReaderSanctuaryEnvironment makeReaderSanctuaryEnvironment(AppServices& services, ReaderSanctuaryWindowContext context) {
  const ServiceGraph& graph = services.graph();
  ReaderSanctuaryEnvironment env;
  // A borrowed pointer: the graph keeps ownership, and it is null when the graph has no sanctuary
  // stores.
  env.stores = graph.sanctuary.get();
  env.panelMutex = context.panelMutex;
  env.clock = graph.clock;
  env.selection = context.selection;
  // The service object lives for the whole run, longer than any window's controller.
  AppServices* app = &services;
  env.collectionVisible = [app] { return app->featureGate(FeatureGate::sanctuaryCollection); };
  // The pomodoro closures below each hold a share of these defaults, so they stay valid after the
  // context is gone.
  auto defaults = context.defaults ? context.defaults : ImportSourcePreferences::standardDefaults();
  // The gate and the stored switch must both be on. With the gate open and no switch stored, the
  // fallback false keeps the pomodoro off.
  env.pomodoroEnabled = [app, defaults] {
    return app->featureGate(FeatureGate::focusPomodoro) && defaults->boolValue(kPomodoroEnabledKey, false);
  };
  // Falls back to 25 and passes a stored number on unchecked; no range is applied here.
  env.pomodoroMinutes = [defaults] { return defaults->integer(kPomodoroMinutesKey, 25); };
  std::shared_ptr<HighlightStore> highlights = graph.highlights;
  env.highlightCount = [highlights](std::int64_t articleId) -> std::int64_t {
    // Counts by listing the article's highlights, so the cost grows with their number; without a
    // store the count is 0.
    return highlights ? static_cast<std::int64_t>(highlights->list(articleId).size()) : 0;
  };
  env.focusMetrics = [app](std::int64_t sessionId) { return app->perArticleFocusMetrics(sessionId); };
  env.completeArticleAndChooseNext = [app](std::int64_t articleId, std::optional<std::int64_t> sessionId) {
    return app->completeArticleAndChooseNext(articleId, sessionId);
  };
  env.startAutoExport = [app](std::int64_t articleId) { app->startAutoExport(articleId); };
  std::shared_ptr<SettingsStore> settings = graph.settings;
  env.readSetting = [settings](const std::string& key) -> std::optional<std::string> {
    // Without a settings store a read gives nullopt, and the write below is dropped silently.
    return settings ? settings->get(key) : std::nullopt;
  };
  env.writeSetting = [settings](const std::string& key, const std::string& value) {
    if (settings) settings->set(key, value);
  };
  env.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  env.visibleWindowTitles = [] {
    std::vector<QString> titles;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      // Qt lists hidden top-level windows too, so they are filtered out here.
      if (window->isVisible()) titles.push_back(window->title());
    }
    return titles;
  };
  auto hasSheet = context.hasSheet;
  // Either half is enough: Qt knows modal windows, while a sheet drawn inside the window is known
  // to hasSheet alone. An empty hasSheet counts as no sheet.
  env.hasModalOrSheet = [hasSheet] { return QGuiApplication::modalWindow() != nullptr || (hasSheet && hasSheet()); };
  // These four are passed on as they came and may be empty, unlike hasSheet, which is wrapped in a
  // check above.
  env.askAiPanelOpen = context.askAiPanelOpen;
  env.readerPanelShown = context.readerPanelShown;
  env.isFocusMode = context.isFocusMode;
  env.toggleFocusMode = context.toggleFocusMode;
  // The reader pane records the idle stretches of its own reading session; a second record here
  // would count each absence twice.
  env.recordIdleEvent = nullptr;
  return env;
}

ReaderSanctuaryController* makeReaderSanctuaryController(AppServices& services, ReaderSanctuaryWindowContext context,
                                                         QObject* parent) {
  if (!services.graph().sanctuary) return nullptr;
  const auto& stores = *services.graph().sanctuary;
  // One missing store of the three is enough to refuse, so the controller is not built over a
  // partial set.
  if (!stores.sessions || !stores.evolution || !stores.companion) return nullptr;
  // Must happen before the context is moved below. The context is a by-value copy, so the caller's
  // own stays unchanged.
  if (!context.panelMutex) context.panelMutex = &services.panelMutex();
  return new ReaderSanctuaryController(makeReaderSanctuaryEnvironment(services, std::move(context)), parent);
}

bool leaveSanctuaryCompletionToController(std::optional<std::int64_t>) { return true; }

}  // namespace ls
