/*
 * Assembles the removal controller from the services, the bundled script, the window closing and
 * an exit. The callbacks hold services by reference, so it must outlive the controller.
 */
#include "app/shell/complete_data_removal_wiring.h"

#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

#include "app/services/app_services.h"
#include "app/ui/bundle_resources.h"

namespace ls {

void CompleteDataRemovalWindowQuiescer::closeOrdinaryWindows() {
  const QWindowList windows = QGuiApplication::topLevelWindows();
  QWindow* kept = nullptr;
  for (QWindow* window : windows) {
    // The settings window is found by its exact title, so a change of that title must be made here
    // too.
    if (window->title() == QStringLiteral("栖铃 设置")) {
      kept = window;
      break;
    }
  }
  // With no focused window either, kept stays null and the loop below closes the visible windows
  // without exception.
  if (!kept) kept = QGuiApplication::focusWindow();
  // Without a close button the kept window cannot be closed by the window manager either.
  if (kept) kept->setFlag(Qt::WindowCloseButtonHint, false);
  for (QWindow* window : windows) {
    if (window != kept && window->isVisible()) window->close();
  }
}

std::unique_ptr<CompleteDataRemovalController> makeCompleteDataRemovalController(AppServices& services,
                                                                                QObject* parent,
                                                                                std::function<void()> termination) {
  auto runner =
      std::make_shared<CompleteDataRemovalProcessRunner>(CompleteDataRemovalProcessRunner::bundledScript(bundleResourcesDirectory()));
  if (!termination) termination = [] { ::_exit(0); };
  auto controller = std::make_unique<CompleteDataRemovalController>(
      [&services] { return services.prepareForCompleteDataRemoval(); }, std::move(runner),
      [] { CompleteDataRemovalWindowQuiescer::closeOrdinaryWindows(); }, std::move(termination), parent);
  controller->setPurgeReportCheck([&services](const CompleteDataRemovalScriptPayload& report) {
    // With no key known to be left, a report is accepted as it is. Otherwise the keyring category
    // must be present with the status removed; another status or a missing category rejects the
    // report.
    if (!services.completeDataRemovalKeyringSecretsLeft) return true;
    for (const auto& category : report.categories) {
      if (category.id == "keyring") return category.status == "removed";
    }
    return false;
  });
  return controller;
}

}  // namespace ls
