#pragma once

// The reader's focus round over the application's services: its environment from the service
// object and the window, and the controller a window makes (the composition root feeds it the
// reader's shown article: app/shell/reader_companions_wiring.h).

#include <functional>
#include <memory>

#include <QObject>

#include "app/sanctuary/reader_sanctuary_controller.h"

namespace ls {

class AppServices;
class ArticleListSelection;
class LSPanelMutex;
class UserDefaults;

// What the window adds to the services.
struct ReaderSanctuaryWindowContext {
  ArticleListSelection* selection = nullptr;
  LSPanelMutex* panelMutex = nullptr;
  std::shared_ptr<UserDefaults> defaults;  // null: the running bundle's standard defaults
  std::function<bool()> isFocusMode;
  std::function<void()> toggleFocusMode;
  std::function<bool()> askAiPanelOpen;
  std::function<bool()> readerPanelShown;
  // Whether an in-window sheet or panel is open, besides any modal window.
  std::function<bool()> hasSheet;
};

ReaderSanctuaryEnvironment makeReaderSanctuaryEnvironment(AppServices& services, ReaderSanctuaryWindowContext context);

// Null when the services have no sanctuary stores.
ReaderSanctuaryController* makeReaderSanctuaryController(AppServices& services, ReaderSanctuaryWindowContext context,
                                                         QObject* parent);

// For the pane's completion hook: leaves the round to the controller, which the composition root
// feeds the reader's completions.
bool leaveSanctuaryCompletionToController(std::optional<std::int64_t> readingSessionId);

}  // namespace ls
