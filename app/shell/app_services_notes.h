#pragma once

// The notes drawer's and the highlight library's services over the application's service object.

#include "app/notes/notes_services.h"

namespace ls {

class AppServices;

class AppServicesNotes final : public NotesServices, public HighlightLibraryServices {
 public:
  // The service object must outlive this adapter.
  explicit AppServicesNotes(AppServices& services);

  QCoro::Task<std::optional<Note>> note(std::int64_t articleId) override;
  QCoro::Task<std::vector<Highlight>> highlights(std::int64_t articleId) override;
  QCoro::Task<Note> saveNote(std::int64_t articleId, std::string body) override;
  void scheduleReExportIfExported(std::int64_t articleId, std::chrono::nanoseconds debounce) override;
  NoteDrafts& noteDrafts() override { return drafts_; }
  // Stores the article's draft as its note, when it has one.
  QCoro::Task<void> storeDraft(std::int64_t articleId);

  QCoro::Task<std::vector<HighlightLibraryItem>> highlightLibrary() override;
  QCoro::Task<std::vector<KnowledgeBaseEntry>> knowledgeBaseEntries() override;
  QCoro::Task<std::string> exportHighlight(std::int64_t highlightId) override;
  QCoro::Task<ExportResult> exportHighlights(std::vector<std::int64_t> ids) override;
  QCoro::Task<std::string> exportArticlePackage(std::int64_t articleId) override;

 private:
  AppServices& services_;
  NoteDrafts drafts_;
};

}  // namespace ls
