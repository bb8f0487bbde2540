#pragma once

// Builds the settings window's model over the application's services: the form state and its
// section models wired to the stores, the keyring, the AI client, the fetcher, the folder and
// file pickers and the removal controller.

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/time/timestamp.h"

namespace ls {

class AppServices;
class AppUpdateController;
class CompleteDataRemovalDriving;
class DesignTokens;
class LSPanelMutex;
class SettingsPanelModel;

struct SettingsWindowContext {
  AppUpdateController* updateController = nullptr;  // none: updates unavailable
  // The removal controller; none: the window makes the app's own, as a child of its model.
  CompleteDataRemovalDriving* dataRemoval = nullptr;
  DesignTokens* tokens = nullptr;  // where a new appearance is applied
  LSPanelMutex* panelMutex = nullptr;
  // The section the window opens at (SettingsPanelModel::initialSection); empty: the top.
  QString initialSection;
  // (Re)start the automatic WeChat and feed imports from the stored settings after each change;
  // empty: nothing to reschedule.
  std::function<void()> rescheduleWeChatAutoImport;
  std::function<void()> rescheduleRssAutoImport;
  // A group's last message time for the group search (called on a worker thread); empty: read
  // from the decrypted copy itself.
  std::function<std::optional<Timestamp>(const std::filesystem::path& root, const std::string& username)>
      weChatLastMessageTime;
};

// The model is owned by `parent`.
SettingsPanelModel* makeSettingsPanelModel(AppServices& services, const SettingsWindowContext& context,
                                           QObject* parent);

}  // namespace ls
