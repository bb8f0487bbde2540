#pragma once

// What the notes drawer and the highlight library need of the application's service object:
// the article's note and highlights, the library, the knowledge-base entries and the vault
// exports. Each operation runs its store or file work off the interface thread and throws the
// store's or exporter's error. The composition root provides them (app/shell/app_services_notes.h);
// tests use fakes.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/services/export_operations.h"
#include "core/records/highlight.h"
#include "core/records/highlight_library_item.h"
#include "core/records/knowledge_base_entry.h"
#include "core/records/note.h"

namespace ls {

// Unsaved note text the user left behind by closing the drawer or opening another article, kept
// for the run so that it comes back the next time that article's note is shown. `baseline` is
// the stored body the text was edited from.
struct NoteDraft {
  std::string body;
  std::string baseline;
};
using NoteDrafts = std::map<std::int64_t, NoteDraft>;

class NotesServices {
 public:
  virtual ~NotesServices() = default;

  virtual QCoro::Task<std::optional<Note>> note(std::int64_t articleId) = 0;
  // Oldest first.
  virtual QCoro::Task<std::vector<Highlight>> highlights(std::int64_t articleId) = 0;
  virtual QCoro::Task<Note> saveNote(std::int64_t articleId, std::string body) = 0;
  // Main thread; nothing to await.
  virtual void scheduleReExportIfExported(std::int64_t articleId, std::chrono::nanoseconds debounce) = 0;
  // Drafts outlive any one drawer.
  virtual NoteDrafts& noteDrafts() = 0;
};

class HighlightLibraryServices {
 public:
  virtual ~HighlightLibraryServices() = default;

  // Every highlight with its article and latest export, newest first.
  virtual QCoro::Task<std::vector<HighlightLibraryItem>> highlightLibrary() = 0;
  virtual QCoro::Task<std::vector<KnowledgeBaseEntry>> knowledgeBaseEntries() = 0;
  // The written path.
  virtual QCoro::Task<std::string> exportHighlight(std::int64_t highlightId) = 0;
  virtual QCoro::Task<ExportResult> exportHighlights(std::vector<std::int64_t> ids) = 0;
  // The article's suggested package (with the AI assistant) written with the default template.
  virtual QCoro::Task<std::string> exportArticlePackage(std::int64_t articleId) = 0;
};

}  // namespace ls
