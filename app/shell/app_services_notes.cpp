/*
 * Offers notes, highlights and exports as awaitable tasks. Reading and saving a single article's
 * data runs on a pool against the stores of the service graph, while library lists and exports are
 * handed to AppServices. Unsaved text waits in drafts_ until storeDraft() writes it through
 * saveNote().
 */
#include "app/shell/app_services_notes.h"

#include "app/services/app_services.h"
#include "app/services/pool_task.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"

namespace ls {

AppServicesNotes::AppServicesNotes(AppServices& services) : services_(services) {}

QCoro::Task<std::optional<Note>> AppServicesNotes::note(std::int64_t articleId) {
  // The lambda carries its own copy of the store pointer and the id instead of this, so the pool
  // thread never touches the adapter.
  auto pending = runOnPool([store = services_.graph().notes, articleId] { return store->get(articleId); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Highlight>> AppServicesNotes::highlights(std::int64_t articleId) {
  auto pending = runOnPool([store = services_.graph().highlights, articleId] { return store->list(articleId); });
  co_return co_await std::move(pending);
}

QCoro::Task<Note> AppServicesNotes::saveNote(std::int64_t articleId, std::string body) {
  auto pending = runOnPool(
      [store = services_.graph().notes, articleId, body = std::move(body)] { return store->upsert(articleId, body); });
  co_return co_await std::move(pending);
}

QCoro::Task<void> AppServicesNotes::storeDraft(std::int64_t articleId) {
  const auto found = drafts_.find(articleId);
  if (found == drafts_.end()) co_return;
  // Copied, because the draft can be edited or removed while the save is suspended.
  const std::string body = found->second.body;
  auto saving = saveNote(articleId, body);
  // If the save throws, the coroutine ends here and the draft is kept. Afterwards the draft is
  // looked up afresh, as the old iterator may no longer be valid: with "ab" stored and the draft
  // now "abc", the texts differ and "abc" stays.
  co_await std::move(saving);
  // A draft changed meanwhile is newer than what was stored, and stays.
  if (auto stored = drafts_.find(articleId); stored != drafts_.end() && stored->second.body == body) drafts_.erase(stored);
}

void AppServicesNotes::scheduleReExportIfExported(std::int64_t articleId, std::chrono::nanoseconds debounce) {
  services_.scheduleReExportIfExported(articleId, debounce);
}

QCoro::Task<std::vector<HighlightLibraryItem>> AppServicesNotes::highlightLibrary() {
  auto pending = services_.highlightLibrary({}, {}, HighlightStore::ExportState::all);
  co_return co_await std::move(pending);
}

QCoro::Task<std::vector<KnowledgeBaseEntry>> AppServicesNotes::knowledgeBaseEntries() {
  auto pending = services_.knowledgeBaseEntries({}, std::nullopt, {});
  co_return co_await std::move(pending);
}

QCoro::Task<std::string> AppServicesNotes::exportHighlight(std::int64_t highlightId) {
  auto pending = services_.exportHighlight(highlightId);
  co_return co_await std::move(pending);
}

QCoro::Task<ExportResult> AppServicesNotes::exportHighlights(std::vector<std::int64_t> ids) {
  auto pending = services_.exportHighlights(std::move(ids));
  co_return co_await std::move(pending);
}

QCoro::Task<std::string> AppServicesNotes::exportArticlePackage(std::int64_t articleId) {
  // The adapter lives as long as the window; the service object longer still.
  AppServices& services = services_;
  // The steps run strictly in turn: the suggested package, the default template, then the writing.
  // Past the first suspension only the local reference is used, not a member.
  auto suggested = services.suggestExportPackage(articleId, true);
  ObsidianExportPackage package = co_await std::move(suggested);
  auto templateTask = services.defaultExportTemplate();
  ExportTemplate exportTemplate = co_await std::move(templateTask);
  // Reached only when both earlier steps succeeded; an exception from either goes to the awaiting
  // caller before the export is started.
  auto written = services.exportPackage(std::move(package), std::move(exportTemplate));
  co_return co_await std::move(written);
}

}  // namespace ls
