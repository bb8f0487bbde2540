#pragma once

// Builds the settings window's model over the application's services: the form state and its
// section models wired to the stores, the keyring, the AI client, the fetcher, the folder and
// file pickers and the removal controller.

#include <QObject>

namespace ls {

class AppServices;
class AppUpdateController;
class CompleteDataRemovalDriving;
class DesignTokens;
class LSPanelMutex;
class SettingsPanelModel;

struct SettingsWindowContext {
  AppUpdateController* updateController = nullptr;  // none: updates unavailable
  // The removal controller; none until it is wired in (the section then only explains).
  CompleteDataRemovalDriving* dataRemoval = nullptr;
  DesignTokens* tokens = nullptr;  // where a new appearance is applied
  LSPanelMutex* panelMutex = nullptr;
};

// The model is owned by `parent`.
SettingsPanelModel* makeSettingsPanelModel(AppServices& services, const SettingsWindowContext& context,
                                           QObject* parent);

}  // namespace ls
