/*
 * Assembles a reader pane from the application's services. Stores are passed directly, while
 * exports, repair, conversation loading and web pages go in as callbacks that the pane calls when
 * it needs them. Those callbacks keep references to the service object and its graph, so both must
 * outlive the pane. Once built, the pane gets its panel factories and is connected to the AI
 * stream's completion signal.
 */
#include "app/shell/reader_pane_factory.h"

#include <QDesktopServices>
#include <cstdio>
#include <QUrl>

#include <chrono>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/shell/app_services_shell.h"
#include "app/services/web_engine_parts.h"
#include "app/shell/reader_panel_models.h"
#include "app/shell/reader_services.h"
#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_sanctuary_stores.h"

namespace ls {

ReaderPaneModel* makeReaderPaneModel(ShellServices& services, ArticleListSelection& selection, QObject* parent,
                                     std::function<bool(std::optional<std::int64_t>)> completeSanctuary) {
  // The cast is the test for the application's own services: another implementation gives null,
  // and the caller gets no pane.
  auto* shell = dynamic_cast<AppServicesShell*>(&services);
  if (!shell) return nullptr;
  AppServices& app = shell->services();
  const ServiceGraph& graph = app.graph();
  ReaderPaneModel::Environment environment;
  environment.defaults = UserDefaults::shared(DistributionChannel::current().bundleIdentifier());
  environment.startAutoExport = [&app](std::int64_t id) { app.startAutoExport(id); };
  environment.scheduleReExportIfExported = [&app](std::int64_t id) {
    app.scheduleReExportIfExported(id, std::chrono::seconds(30));
  };
  environment.openExternalUrl = [](const std::string& url) {
    // Strict parsing turns a malformed address into an invalid QUrl instead of a corrected guess.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  };
  // Ignores the session id and completes whatever round the store holds as current. Having no
  // sanctuary store counts as success; only an exception gives false.
  environment.completeSanctuaryForCurrentArticle = [&graph](std::optional<std::int64_t>) {
    try {
      if (graph.sanctuary && graph.sanctuary->sessions) graph.sanctuary->sessions->completeCurrent();
      return true;
    } catch (const std::exception& error) {
      std::printf("focus sanctuary complete (manual) failed: %s\n", error.what());
      return false;
    }
  };
  // An empty function leaves the store version above in place.
  if (completeSanctuary) environment.completeSanctuaryForCurrentArticle = std::move(completeSanctuary);
  environment.repairArticle = [&app](std::int64_t id, QString title, QString html) {
    return app.repairArticle(id, std::move(title), std::move(html));
  };
  // Borrowed by address from the shell, which keeps ownership.
  environment.panelMutex = &shell->panelMutex();
  // The drawer's conversation follows the shown article.
  environment.loadConversation = [&app](std::optional<std::int64_t> articleId) {
    app.aiStreaming().loadConversation(articleId, app.askAiServices());
  };
  // Asks for the web engine parts when called, not while the pane is being built.
  environment.webPages = [] {
    const WebEngineParts& web = webEngineParts();
    return std::make_pair(web.readerCachesRoot(), &web.readerPages());
  };
  auto* pane = new ReaderPaneModel(readerServicesOf(graph), selection, std::move(environment), parent);
  pane->setPanelModels(readerPanelModels(app));
  showAiRepliesInReader(app.aiStreaming(), *pane);
  return pane;
}

void showAiRepliesInReader(AiStreamingController& streaming, ReaderPaneModel& pane) {
  AiStreamingController* controller = &streaming;
  ReaderPaneModel* reader = &pane;
  // The pane is the connection's context, so destroying either object ends it.
  QObject::connect(controller, &AiStreamingController::justCompletedChanged, reader, [controller, reader] {
    if (!controller->justCompleted()) return;
    // Cleared before the pane is told, so whatever the pane does in response already finds the
    // flag down. Should clearing raise the signal again, the check above ends that inner call.
    controller->clearJustCompleted();
    reader->aiAnswerCompleted();
  });
}

}  // namespace ls
