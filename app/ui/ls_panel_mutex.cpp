#include "app/ui/ls_panel_mutex.h"

#include <utility>

namespace ls {

void LSPanelMutex::requestOpen(LSPanelIdentity panel, CloseAction close) {
  if (active_ && *active_ != panel && closeAction_) {
    // Moved out first: the action may report its own panel closed, or even request again.
    CloseAction previous = std::move(closeAction_);
    closeAction_ = nullptr;
    previous();
  }
  active_ = panel;
  closeAction_ = std::move(close);
}

void LSPanelMutex::notifyClosed(LSPanelIdentity panel) {
  if (active_ == panel) {
    active_.reset();
    closeAction_ = nullptr;
  }
}

}  // namespace ls
