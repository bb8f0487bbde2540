/*
 * Updates an outdated library database while a window shows the progress. The caller is held in a
 * nested event loop as a worker thread migrates; progress and the final quit are queued back to
 * the caller's thread. Cancelling runs the other way, from the model's signal to the worker's stop
 * token.
 */
#include "app/shell/library_update.h"

#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>
#include <string>

#include "app/shell/shell_qml_module.h"
#include "core/log/log.h"
#include "core/storage/database_schema.h"
#include "core/storage/dezav_idazirod.h"
#include "import/watchdog/worker_threads.h"

namespace ls {

namespace {

const Logger& log() {
  static const Logger instance = logger("library-update");
  return instance;
}

// Being a QPointer, it turns null by itself if the window is destroyed.
QPointer<QQuickWindow>& shownWindow() {
  static QPointer<QQuickWindow> window;
  return window;
}

}  // namespace

LibraryUpdateModel::LibraryUpdateModel(QString windowTitle, QObject* parent)
    : QObject(parent), windowTitle_(std::move(windowTitle)) {}

double LibraryUpdateModel::fraction() const {
  return total_ > 0 ? static_cast<double>(done_) / static_cast<double>(total_) : 0;
}

QString LibraryUpdateModel::progressText() const {
  if (total_ <= 0) return QStringLiteral("正在准备…");
  const QLocale locale;
  return QStringLiteral("已整理 %1 / %2 篇").arg(locale.toString(done_), locale.toString(total_));
}

void LibraryUpdateModel::setProgress(std::int64_t done, std::int64_t total) {
  if (done == done_ && total == total_) return;
  done_ = done;
  total_ = total;
  emit progressChanged();
}

// The flag stays set, since updateLibraryIfDue derives its result from it after the loop ends.
void LibraryUpdateModel::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  emit cancelRequested();
}

QWindow* libraryUpdateWindow() { return shownWindow().data(); }

// Returns false only when the update was cancelled; an update that isn't due, an unreadable
// library and a failed update all return true.
bool updateLibraryIfDue(QQmlEngine& engine, const std::filesystem::path& database, const QString& windowTitle) {
  try {
    if (!DezavIdazirod::updateDue(database.string())) return true;
  } catch (const std::exception& error) {
    // The opening meets the same fault and says it in the window.
    log().error(std::string("the library cannot be read to see whether it needs an update: ") + error.what());
    return true;
  }
  log().notice("the library was made by an earlier version: updating it");
  LibraryUpdateModel model(windowTitle);
  QEventLoop loop;
  // Declared after the model and the loop, so it is destroyed before them; its job holds
  // references to both.
  WorkerThreads worker;
  // Before the window: it may be closed as soon as it shows.
  QObject::connect(&model, &LibraryUpdateModel::cancelRequested, &loop, [&worker] { worker.requestStop(); });
  registerShellQmlModule(engine);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Shell/LibraryUpdateWindow.qml")));
  std::unique_ptr<QObject> window(
      component.createWithInitialProperties({{QStringLiteral("update"), QVariant::fromValue(&model)}}));
  // Only logged: the update still runs, without a window.
  if (!window) log().error("the update's window failed to load: " + component.errorString().toStdString());
  shownWindow() = qobject_cast<QQuickWindow*>(window.get());

  const bool started = worker.start([&model, &loop, path = database.string()](std::stop_token stop) {
    MigrationReporting reporting;
    reporting.stop = stop;
    // Called during the migration on the worker thread, hence the queued call to the model.
    reporting.progress = [&model](std::int64_t done, std::int64_t total) {
      QMetaObject::invokeMethod(&model, [&model, done, total] { model.setProgress(done, total); }, Qt::QueuedConnection);
    };
    try {
      DezavIdazirod::update(path, std::move(reporting));
    } catch (const MigrationStopped&) {
      log().notice("the library update was stopped; the next start does it again");
    } catch (const std::exception& error) {
      log().error(std::string("the library update failed: ") + error.what());
    }
    // Reached after a stop or a failure too. Queued, so that a job finishing before exec() begins
    // still ends the loop.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Without a running job nothing would post the quit, and the loop would not end.
  if (started) loop.exec();
  worker.stop();
  shownWindow() = nullptr;
  return !model.cancelled();
}

}  // namespace ls
