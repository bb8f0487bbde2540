#pragma once

// The one-panel rule: at most one large panel is open at a time, across the main window and the
// settings window. Each panel registers itself when shown and reports when it goes away; the
// newcomer always wins. Main thread only, not observable.

#include <functional>
#include <optional>

namespace ls {

enum class LSPanelIdentity {
  globalSearch,
  sanctuaryZoo,
  recentlyRemoved,
  readingStats,
  importDiagnostics,
  settings,
  highlightLibrary,
  knowledgeBaseExport,
  pasteRepair,
  chiefTindrelCompanion,
};

class LSPanelMutex {
 public:
  using CloseAction = std::function<void()>;

  LSPanelMutex() = default;
  LSPanelMutex(const LSPanelMutex&) = delete;
  LSPanelMutex& operator=(const LSPanelMutex&) = delete;

  std::optional<LSPanelIdentity> active() const { return active_; }

  // Closes the other open panel first (synchronously), then stores this one; a repeated request
  // for the open panel only replaces its close action.
  void requestOpen(LSPanelIdentity panel, CloseAction close);
  // Forgets the open panel when it is this one; a late report from a panel that was already
  // replaced leaves the newcomer alone.
  void notifyClosed(LSPanelIdentity panel);

 private:
  CloseAction closeAction_;
  std::optional<LSPanelIdentity> active_;
};

}  // namespace ls
