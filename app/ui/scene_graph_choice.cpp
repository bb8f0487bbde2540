#include "app/ui/scene_graph_choice.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <string>
#include <system_error>

namespace ls {

bool openGlDrawsInSoftware(const std::filesystem::path& driFolder) {
  const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
  if (!forced.isEmpty() && forced != "0" && forced.toLower() != "false") return true;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator entry(driFolder, unreadable), end; !unreadable && entry != end;
       entry.increment(unreadable)) {
    if (entry->path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

void chooseSceneGraphBeforeApplication() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) return;
  if (openGlDrawsInSoftware()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace ls
