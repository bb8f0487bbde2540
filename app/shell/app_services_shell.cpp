/*
 * Serves the window from one AppServices object owned here, mostly by handing the call on to it or
 * to its service graph. The notes object and the import runs are built over a reference to it, and
 * the hook set in the constructor leads back from the services to the notes. The AI drawer is made
 * at the first request, and the destructor takes it down before the members it relies on.
 */
#include "app/shell/app_services_shell.h"

#include "app/ai/ai_floating_panel_model.h"
#include "app/services/askai/ask_ai_panel_services.h"
#include "app/services/app_services.h"
#include "app/services/article_maintenance.h"
#include "app/services/service_graph.h"
#include "app/shell/app_services_import_runs.h"
#include "app/shell/app_services_notes.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

namespace {

// Holds the notes object in the coroutine frame until the draft is stored. A null pointer, which
// is what a failed lock() gives, ends the task without storing anything.
QCoro::Task<void> storeNoteDraft(std::shared_ptr<AppServicesNotes> notes, std::int64_t articleId) {
  if (notes) co_await notes->storeDraft(articleId);
}

}  // namespace

// services_ is declared first in the class, so it is already set when notes_ and importRuns_
// dereference it here; moving it down would break that. The hook keeps a weak pointer, so the
// services do not prolong the life of the notes that refer to them.
AppServicesShell::AppServicesShell(std::unique_ptr<AppServices> services, std::shared_ptr<UserDefaults> defaults)
    : services_(std::move(services)),
      notes_(std::make_shared<AppServicesNotes>(*services_)),
      defaults_(std::move(defaults)),
      importRuns_(std::make_unique<AppServicesImportRuns>(*services_)) {
  // Finishing an article stores the note text the drawer kept unsaved for it, before the
  // automatic export reads the note.
  services_->setAutoExportPreparation([notes = std::weak_ptr<AppServicesNotes>(notes_)](std::int64_t articleId) {
    return storeNoteDraft(notes.lock(), articleId);
  });
}

LSPanelMutex& AppServicesShell::panelMutex() { return services_->panelMutex(); }

AppServicesShell::~AppServicesShell() {
  // The drawer goes before the services it reaches.
  aiPanel_.reset();
  aiPanelServices_.reset();
}

bool AppServicesShell::featureGate(FeatureGate gate) const { return services_->featureGate(gate); }

std::vector<Article> AppServicesShell::listArticles() const { return services_->graph().articles->list(); }

std::vector<Article> AppServicesShell::listArticleSummaries() const {
  return readArticleSummaries(*services_->graph().database->dbWriter());
}

std::optional<Article> AppServicesShell::article(std::int64_t id) const {
  return services_->graph().articles->get(id);
}

std::shared_ptr<NotesServices> AppServicesShell::notesServices() { return notes_; }

// The same object as notesServices() returns, so notes and highlights share one state.
std::shared_ptr<HighlightLibraryServices> AppServicesShell::highlightLibraryServices() { return notes_; }
std::shared_ptr<LibraryArticleSource> AppServicesShell::librarySource() {
  // The window's models go before the service object (the program entry's order), and a deletion
  // is awaited by its model; a list read may still be running on the pool, so it shares the graph.
  AppServices* services = services_.get();
  std::shared_ptr<const ServiceGraph> graph = services->sharedGraph();
  return std::make_shared<ArticleStoreLibrarySource>(
      graph->articles,
      [services](std::vector<std::int64_t> ids) { return services->bulkDelete(std::move(ids), true); },
      [graph] { return ls::scrollPositions(*graph); });
}

std::optional<std::shared_future<ImportQualityRepairReport>> AppServicesShell::startupImportQualityRepair() const {
  return services_->graph().database->startupImportQualityRepair();
}

// Builds the drawer once and returns the same pointer afterwards; the shell keeps ownership. The
// callback tests aiPanel_ because the panel services exist before the model does and outlive it in
// the destructor.
AiFloatingPanelModel* AppServicesShell::aiPanel() {
  if (!aiPanel_) {
    aiPanelServices_ = services_->makeAskAiPanelServices([this] {
      if (aiPanel_) emit aiPanel_->settingsRequested();
    });
    aiPanel_ = std::make_unique<AiFloatingPanelModel>(*aiPanelServices_);
  }
  return aiPanel_.get();
}

QCoro::Task<SingleImportResult> AppServicesShell::reimportArticle(std::int64_t id) {
  return services_->reimportArticleResult(id);
}

// The connection ends by itself when context is destroyed, so whatever changed refers to must live
// at least as long as context.
void AppServicesShell::watchStoredArticles(QObject* context, std::function<void()> changed) {
  QObject::connect(services_.get(), &AppServices::articlesStored, context, std::move(changed));
}

void AppServicesShell::watchFeedPassFailures(QObject* context, std::function<void(const QString&)> failed) {
  QObject::connect(services_.get(), &AppServices::feedPassFailed, context, std::move(failed));
}

}  // namespace ls
