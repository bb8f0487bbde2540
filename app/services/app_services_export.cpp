/*
 * Offers the export operations as awaitable calls: writing highlights and packages, moving exports
 * into the vault, and managing templates and the knowledge base list. Most calls do nothing but
 * pass copies of their arguments to a pool job and return its result. The two moves also touch
 * autoExportStatuses_, which they read and update outside the jobs, so that the recorded paths
 * follow the moved files. Suggesting a package uses the network pool instead.
 */
#include "app/services/app_services.h"

#include <filesystem>
#include <stdexcept>

#include <QPointer>

#include "app/services/export_operations.h"
#include "app/services/export_suggestion.h"
#include "app/services/network_pool.h"
#include "app/services/pool_task.h"
#include "core/knowledge/export_template_store.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/knowledge/obsidian_exporter.h"

namespace ls {

QCoro::Task<std::string> AppServices::exportHighlight(std::int64_t highlightId) {
  // The ls:: prefix is needed wherever a free function shares the member's name: inside the class
  // the plain name would find the member.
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

QCoro::Task<std::string> AppServices::exportRoot() {
  // Asks the graph each time, so nothing here has to be refreshed when the export folder changes.
  auto pending = runOnPool([graph = graph_] { return graph->exportRoot(); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::string> AppServices::moveAutoExportIntoVault(std::int64_t articleId) {
  const auto status = autoExportStatuses_.find(articleId);
  // An article with no status, or one whose automatic export is running or has failed, has no path
  // to move. As this is a coroutine, the exception reaches the caller when the task is awaited,
  // not at the call.
  if (status == autoExportStatuses_.end() || status->second.kind != AutoExportStatus::Kind::succeeded)
    throw std::runtime_error("这篇文章没有可移动的无感导出。");
  QPointer<AppServices> self(this);
  // The path is copied into the job because the map may change during the wait. For the same
  // reason the iterator must not be used after the co_await.
  auto pending = runOnPool([graph = graph_, articleId, from = status->second.path] {
    return ls::moveExportIntoVault(*graph, articleId, from);
  });
  std::string moved = co_await std::move(pending);
  // Records the new path, which a later move of the same article then takes as its source. If the
  // services object is gone, the move still counts and its path is returned.
  if (self) self->setAutoExportStatus(articleId, AutoExportStatus::succeeded(moved));
  co_return moved;
}

QCoro::Task<int> AppServices::countExportsOutsideVault() {
  auto pending = runOnPool([graph = graph_] { return static_cast<int>(ls::exportsOutsideVault(*graph).size()); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::pair<int, int>> AppServices::moveExportsIntoVault() {
  QPointer<AppServices> self(this);
  auto pending = runOnPool([graph = graph_] { return ls::moveExportsIntoVault(*graph); });
  const VaultMoveResult result = co_await std::move(pending);
  // Articles can be moved without having an automatic export status, for example when nothing was
  // exported for them by startAutoExport. Those get no status here; only an existing succeeded one
  // has its path replaced.
  for (const auto& [articleId, path] : result.moved) {
    if (!self) break;
    const auto status = self->autoExportStatuses_.find(articleId);
    if (status != self->autoExportStatuses_.end() && status->second.kind == AutoExportStatus::Kind::succeeded)
      self->setAutoExportStatus(articleId, AutoExportStatus::succeeded(path));
  }
  // The number of moved files comes first, then the kept ones: three moved and one kept give {3,
  // 1}.
  co_return std::pair{static_cast<int>(result.moved.size()), result.kept};
}

QCoro::Task<ObsidianExportPackage> AppServices::suggestExportPackage(std::int64_t articleId, bool useAI) {
  // The AI's suggestion waits on the network.
  auto pending = runOnNetworkPool([graph = graph_, articleId, useAI](std::stop_token stop) {
    // Passes on the pool's stop token, so the suggestion can learn that the pool is stopping.
    return ls::suggestExportPackage(*graph, articleId, useAI, stop);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<std::optional<std::string>> AppServices::existingExportPath(QString packageId) {
  auto pending = runOnPool(
      [graph = graph_, id = packageId.toStdString()] { return graph->knowledgeBase->latestExportPath(id); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::optional<std::string>> AppServices::occupiedExportPath(ObsidianExportPackage package) {
  auto pending = runOnPool([graph = graph_, package = std::move(package)]() -> std::optional<std::string> {
    // Depends on the export root at the time of the job, so the same package can be free under one
    // folder and occupied under another.
    const std::filesystem::path file = ObsidianExporter::packagePath(package, graph->exportRoot());
    std::error_code unreadable;
    // symlink_status looks at the link itself, so a dangling symlink counts as occupied too, where
    // exists(file) would call the path free. The error code overload keeps a failed lookup from
    // throwing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, unreadable))) return std::nullopt;
    return file.string();
  });
  co_return co_await std::move(pending);
}

QCoro::Task<ExportTemplate> AppServices::defaultExportTemplate() {
  auto pending = runOnPool([graph = graph_] { return graph->exportTemplates->defaultTemplate(); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::vector<KnowledgeBaseEntry>> AppServices::knowledgeBaseEntries(
    QString query, std::optional<KnowledgeBaseExportStatus> status, QString topic) {
  // An empty query or topic goes to the store as an empty string, while a missing status stays
  // nullopt.
  auto pending = runOnPool([graph = graph_, query = query.toStdString(), status, topic = topic.toStdString()] {
    return graph->knowledgeBase->list(query, status, topic);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<std::vector<ExportTemplate>> AppServices::exportTemplateList() {
  auto pending = runOnPool([graph = graph_] { return graph->exportTemplates->list(); });
  co_return co_await std::move(pending);
}

QCoro::Task<void> AppServices::saveExportTemplate(ExportTemplate exportTemplate) {
  auto pending = runOnPool(
      [graph = graph_, exportTemplate = std::move(exportTemplate)] { graph->exportTemplates->upsert(exportTemplate); });
  co_await std::move(pending);
}

QCoro::Task<std::optional<ExportTemplate>> AppServices::setDefaultExportTemplate(QString templateId) {
  auto pending =
      runOnPool([graph = graph_, id = templateId.toStdString()] { return graph->exportTemplates->setDefault(id); });
  co_return co_await std::move(pending);
}

QCoro::Task<bool> AppServices::deleteExportTemplate(QString templateId) {
  auto pending =
      runOnPool([graph = graph_, id = templateId.toStdString()] { return graph->exportTemplates->remove(id); });
  co_return co_await std::move(pending);
}

}  // namespace ls
