#include "app/shell/reader_panel_models.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/importsetup/import_diagnostics_model.h"
#include "app/library/library_article_source.h"
#include "app/library/reading_stats_model.h"
#include "app/library/recently_removed_model.h"
#include "app/search/knowledge_export_model.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"

namespace ls {

ReaderPaneModel::PanelModels readerPanelModels(AppServices& services) {
  ReaderPaneModel::PanelModels models;
  AppServices* app = &services;
  models.knowledgeExport = [app](std::int64_t articleId, std::function<void()> exported, QObject* parent) -> QObject* {
    // The model follows the automatic-export statuses only while it lives.
    std::shared_ptr<KnowledgeExportServices> exportServices = knowledgeExportServices(*app, nullptr);
    auto* model = new KnowledgeExportModel(std::move(exportServices), articleId, parent);
    QObject::connect(app, &AppServices::autoExportStatusesChanged, model,
                     &KnowledgeExportModel::autoExportStatusesChanged);
    QObject::connect(model, &KnowledgeExportModel::exported, model,
                     [exported = std::move(exported)](const QString&) { exported(); });
    model->reload();
    return model;
  };
  models.importDiagnostics = [app](QObject* parent) -> QObject* {
    const ServiceGraph& graph = app->graph();
    return new ImportDiagnosticsModel(
        std::make_shared<StoreImportDiagnosticsSource>(graph.importAttempts, graph.importTimings),
        [](const std::string& text) {
          if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
        },
        graph.clock, parent);
  };
  models.recentlyRemoved = [app](std::function<void()> changed, QObject* parent) -> QObject* {
    const ServiceGraph& graph = app->graph();
    // No reading positions: the panel shows none.
    auto source = std::make_shared<ArticleStoreLibrarySource>(
        graph.articles, [app](std::vector<std::int64_t> ids) { return app->bulkDelete(std::move(ids), true); },
        nullptr);
    auto clock = graph.clock;
    auto* model = new RecentlyRemovedModel(source, [clock] { return clock->now(); }, QString(), parent);
    model->onChanged = std::move(changed);
    return model;
  };
  models.readingStats = [app](QObject* parent) -> QObject* {
    return new ReadingStatsModel([app] { return app->readingStats(); }, parent);
  };
  return models;
}

}  // namespace ls
