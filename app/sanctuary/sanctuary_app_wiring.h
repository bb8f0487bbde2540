#pragma once

// The reader's focus round over the application's services: its environment from the service
// object and the window, the controller a window makes, and the reader pane feeding it the shown
// article, the reading session and the article's completion.

#include <functional>
#include <memory>

#include <QObject>

#include "app/sanctuary/reader_sanctuary_controller.h"

namespace ls {

class AppServices;
class ArticleListSelection;
class LSPanelMutex;
class ReaderPaneModel;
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

// Feeds the reader's shown article and reading session to the controller, and completes a round
// running on the shown article when the reader completes it (the pane's own hook is left idle,
// so the round is completed once and shows its harvest). Connections end with either object.
void connectReaderToSanctuary(ReaderPaneModel& reader, ReaderSanctuaryController& controller);

// For the pane's completion hook: leaves the round to connectReaderToSanctuary.
bool leaveSanctuaryCompletionToController(std::optional<std::int64_t> readingSessionId);

}  // namespace ls
