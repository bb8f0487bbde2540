#pragma once

// The removal controller as the running app builds it, and the closing of its windows.

#include <functional>
#include <memory>

#include "app/onboarding/complete_data_removal_controller.h"

class QObject;

namespace ls {

class AppServices;

namespace CompleteDataRemovalWindowQuiescer {
// Keeps the settings window (titled "栖铃 设置"), else the focused window, with its close
// button disabled, and closes every other window of the app.
void closeOrdinaryWindows();
}  // namespace CompleteDataRemovalWindowQuiescer

// The bundle's removal script, the services' preparation, the quiescer, and (without another
// termination) an immediate exit with status 0 that runs no exit handlers and writes nothing back.
// A purge whose script found no keyring items fails while the app knows it left a key there.
std::unique_ptr<CompleteDataRemovalController> makeCompleteDataRemovalController(
    AppServices& services, QObject* parent = nullptr, std::function<void()> termination = {});

}  // namespace ls
