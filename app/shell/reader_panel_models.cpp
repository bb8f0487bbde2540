/*
 * Supplies the factories with which the reader pane makes its side panels: export, import
 * diagnostics, recently removed articles and reading statistics. Nothing is built until a factory
 * is called; each then reads the service graph afresh and returns a model owned by the parent it
 * was given. The factories and the models' callbacks hold a plain pointer to the service object,
 * which must therefore outlive them. The export panel reaches it through a small forwarding class.
 */
#include "app/shell/reader_panel_models.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include "app/importsetup/import_diagnostics_model.h"
#include "app/library/library_article_source.h"
#include "app/library/reading_stats_model.h"
#include "app/library/recently_removed_model.h"
#include "app/search/knowledge_export_model.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/ui/desktop_folder.h"

namespace ls {
namespace {

// The export panel's services over the application's service object.
class AppKnowledgeExportServices final : public KnowledgeExportServices {
 public:
  explicit AppKnowledgeExportServices(AppServices& services) : services_(&services) {}
  QCoro::Task<ObsidianExportPackage> suggestExportPackage(std::int64_t articleId) override {
    return services_->suggestExportPackage(articleId, true);
  }
  QCoro::Task<std::vector<ExportTemplate>> exportTemplateList() override { return services_->exportTemplateList(); }
  QCoro::Task<std::optional<std::string>> existingExportPath(std::string packageId) override {
    // The panel's interface speaks in standard strings and the service in QString, so the id is
    // converted on the way.
    return services_->existingExportPath(QString::fromStdString(packageId));
  }
  QCoro::Task<std::optional<std::string>> occupiedExportPath(ObsidianExportPackage package) override {
    return services_->occupiedExportPath(std::move(package));
  }
  QCoro::Task<std::string> exportPackage(ObsidianExportPackage package, ExportTemplate exportTemplate) override {
    return services_->exportPackage(std::move(package), std::move(exportTemplate));
  }
  std::optional<AutoExportStatus> autoExportStatus(std::int64_t articleId) const override {
    // Looks into the service's own table by reference and returns a copy of the entry. An article
    // with no entry gives nullopt, which the panel can tell from any recorded status.
    const auto& statuses = services_->autoExportStatuses();
    auto it = statuses.find(articleId);
    if (it == statuses.end()) return std::nullopt;
    return it->second;
  }
  void startAutoExport(std::int64_t articleId) override { services_->startAutoExport(articleId); }
  void openUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
  QCoro::Task<std::string> exportRoot() override { return services_->exportRoot(); }
  QCoro::Task<std::string> moveAutoExportIntoVault(std::int64_t articleId) override {
    return services_->moveAutoExportIntoVault(articleId);
  }
  void openFolder(const QString& folder, QObject* context, std::function<void(bool)> opened) override {
    // The context travels along with the callback, so the callee knows which object the answer
    // belongs to.
    openFolderOnDesktop(folder, context, std::move(opened));
  }

 private:
  // Becomes null by itself when the service object is destroyed; it does not keep that object
  // alive.
  QPointer<AppServices> services_;
};

}  // namespace

ReaderPaneModel::PanelModels readerPanelModels(AppServices& services) {
  ReaderPaneModel::PanelModels models;
  AppServices* app = &services;
  models.knowledgeExport = [app](std::int64_t articleId, std::function<void()> exported, QObject* parent) -> QObject* {
    // The model follows the automatic-export statuses only while it lives.
    auto exportServices = std::make_shared<AppKnowledgeExportServices>(*app);
    auto* model = new KnowledgeExportModel(std::move(exportServices), articleId, parent);
    // The service's signal is passed on as the model's own signal. The connection ends when the
    // model is destroyed, so a closed panel leaves nothing behind on the long-lived service
    // object.
    QObject::connect(app, &AppServices::autoExportStatusesChanged, model,
                     &KnowledgeExportModel::autoExportStatusesChanged);
    // Drops the signal's string, since the pane's callback takes no argument. The callback is
    // called without a test, so the caller must pass a non-empty function.
    QObject::connect(model, &KnowledgeExportModel::exported, model,
                     [exported = std::move(exported)](const QString&) { exported(); });
    // Comes after both connections, so a status change or an export signalled from the first load
    // onwards is not missed.
    model->reload();
    return model;
  };
  models.importDiagnostics = [app](QObject* parent) -> QObject* {
    const ServiceGraph& graph = app->graph();
    return new ImportDiagnosticsModel(
        std::make_shared<StoreImportDiagnosticsSource>(graph.importAttempts, graph.importTimings),
        [](const std::string& text) {
          // The clipboard pointer is tested first; with none, the copy does nothing.
          if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
        },
        graph.clock, parent);
  };
  models.recentlyRemoved = [app](std::function<void()> changed, QObject* parent) -> QObject* {
    // The source gets the article store for reading and a callback for deleting. Deletion goes
    // through the service object, not straight to the store, and the id list is moved into it.
    const ServiceGraph& graph = app->graph();
    // No reading positions: the panel shows none.
    auto source = std::make_shared<ArticleStoreLibrarySource>(
        graph.articles, [app](std::vector<std::int64_t> ids) { return app->bulkDelete(std::move(ids), true); },
        nullptr);
    // Taken out of the graph so that the lambda holds its own copy and needs no reference to the
    // graph when the model later asks for the time.
    auto clock = graph.clock;
    auto* model = new RecentlyRemovedModel(source, [clock] { return clock->now(); }, QString(), parent);
    // Set after construction, so a change made inside the constructor would not be reported.
    model->onChanged = std::move(changed);
    return model;
  };
  models.readingStats = [app](QObject* parent) -> QObject* {
    // Passes a function, not a result, so the statistics are fetched when the model calls it and
    // can be fetched again.
    return new ReadingStatsModel([app] { return app->readingStats(); }, parent);
  };
  return models;
}

}  // namespace ls
