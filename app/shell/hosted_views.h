#pragma once

// The views of other features that the main window hosts (the settings window, the onboarding and
// the diagnostic report sheets). A feature registers its view once, before the window is built;
// the root creates the view's model on first use and the window loads the view by its address.
// Names: "settings", "onboarding", "diagnosticReport".

#include <QObject>
#include <QString>

#include <functional>

namespace ls {

class LarkspanRootModel;
class ShellServices;

struct HostedView {
  QString url;            // e.g. "qrc:/Tindrel/Settings/SettingsWindow.qml"
  QString modelProperty;  // the view's required property that takes the model
  // Builds the view's model, parented to `parent`.
  std::function<QObject*(LarkspanRootModel& root, ShellServices& services, QObject* parent)> makeModel;
};

namespace HostedViews {
void add(const QString& name, HostedView view);
// None when no feature registered the name.
const HostedView* find(const QString& name);
void clear();
}  // namespace HostedViews

}  // namespace ls
