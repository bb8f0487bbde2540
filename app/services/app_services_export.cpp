#include "app/services/app_services.h"
#include "app/services/export_operations.h"
#include "app/services/export_suggestion.h"
#include "app/services/pool_task.h"

namespace ls {

QCoro::Task<std::string> AppServices::exportHighlight(std::int64_t highlightId) {
  auto pending = runOnPool([graph = graph_, highlightId] { return ls::exportHighlight(*graph, highlightId); });
  co_return co_await std::move(pending);
}

QCoro::Task<ExportResult> AppServices::exportHighlights(std::vector<std::int64_t> ids) {
  auto pending = runOnPool([graph = graph_, ids = std::move(ids)] { return ls::exportHighlights(*graph, ids); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::string> AppServices::exportKnowledgePreview(std::int64_t articleId) {
  auto pending = runOnPool([graph = graph_, articleId] { return ls::exportKnowledgePreview(*graph, articleId); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::string> AppServices::exportPackage(ObsidianExportPackage package, ExportTemplate exportTemplate) {
  auto pending = runOnPool([graph = graph_, package = std::move(package),
                                exportTemplate = std::move(exportTemplate)] {
    return ls::exportPackage(*graph, package, exportTemplate);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<std::string> AppServices::obsidianExportDir() {
  auto pending = runOnPool([graph = graph_] { return ls::obsidianExportDir(*graph); });
  co_return co_await std::move(pending);
}

QCoro::Task<void> AppServices::setObsidianExportDir(QString folder) {
  auto pending = runOnPool([graph = graph_, folder = folder.toStdString()] { ls::setObsidianExportDir(*graph, folder); });
  co_await std::move(pending);
}

QCoro::Task<ObsidianExportPackage> AppServices::suggestExportPackage(std::int64_t articleId, bool useAI) {
  auto pending = runOnPool([graph = graph_, articleId, useAI] { return ls::suggestExportPackage(*graph, articleId, useAI); });
  co_return co_await std::move(pending);
}

}  // namespace ls
