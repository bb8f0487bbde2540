/*
 * Runs xdg-open on the folder's file URL and reduces the run to one yes or no. A failed start and
 * a finished run meet in the same settle step, which answers if the asker still lives, drops the
 * callback and schedules the process for deletion.
 */
#include "app/ui/desktop_folder.h"

#include <memory>

#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace ls {

void openFolderOnDesktop(const QString& folder, QObject* context, std::function<void(bool opened)> opened) {
  // Not owned by `context`: a file manager that xdg-open runs in its place outlives the panel.
  auto* process = new QProcess;
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(opened));
  QPointer<QObject> asker(context);
  const auto settle = [process, answer, asker](bool ok) {
    if (*answer && asker) (*answer)(ok);
    *answer = nullptr;
    process->deleteLater();
  };
  // A process that never started emits no finished signal, so its answer must come from here; a
  // crash is left to finished, whose CrashExit gives false.
  QObject::connect(process, &QProcess::errorOccurred, process, [settle](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) settle(false);
  });
  QObject::connect(process, &QProcess::finished, process, [settle](int code, QProcess::ExitStatus status) {
    settle(status == QProcess::NormalExit && code == 0);
  });
  process->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
}

}  // namespace ls
