#include "app/shell/app_services_shell.h"

#include "app/notes/notes_services.h"
#include "app/services/app_services.h"
#include "core/storage/article_store.h"

namespace ls {

AppServicesShell::AppServicesShell(std::unique_ptr<AppServices> services)
    : services_(std::move(services)), notes_(std::make_shared<AppServicesNotes>(*services_)) {}

AppServicesShell::~AppServicesShell() = default;

bool AppServicesShell::featureGate(FeatureGate gate) const { return services_->featureGate(gate); }

std::vector<Article> AppServicesShell::listArticles() const { return services_->graph().articles->list(); }

std::vector<Article> AppServicesShell::listArticleSummaries() const {
  return readArticleSummaries(*services_->graph().database);
}

std::optional<Article> AppServicesShell::article(std::int64_t id) const {
  return services_->graph().articles->get(id);
}

std::shared_ptr<NotesServices> AppServicesShell::notesServices() { return notes_; }

std::shared_ptr<HighlightLibraryServices> AppServicesShell::highlightLibraryServices() { return notes_; }

}  // namespace ls
