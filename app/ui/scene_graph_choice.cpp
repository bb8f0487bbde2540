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
  if (!openGlDrawsInSoftware()) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // Nothing then draws with OpenGL; without this the X platform would still load the rasteriser
  // (and its compiler, some 50 MB resident) for the context the web engine shares.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
}

}  // namespace ls
