/*
 * Answers the notes and highlight library interfaces from memory, so that models can be tested
 * without a database or a vault. A test fills the containers and failure switches, hands the
 * object to a model, and then reads back what was recorded. The methods are coroutines, so a
 * failure thrown inside one reaches whoever awaits its task. Exports stamp the items in the
 * library, which later reads and batch exports then see. Nothing is locked, so the object belongs
 * to one thread.
 */
#pragma once

// Notes and library services over plain maps, answering at once; failures on demand.

#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/notes/notes_services.h"
#include "core/db/database_error.h"

namespace ls::test {

class FakeNotesServices : public NotesServices, public HighlightLibraryServices {
 public:
  std::map<std::int64_t, std::string> notes;
  std::map<std::int64_t, std::vector<Highlight>> articleHighlights;
  bool failNoteReads = false;
  bool failSaves = false;
  // Keeps each successful save in order, while the map of notes holds only the latest body.
  std::vector<std::pair<std::int64_t, std::string>> saves;
  std::vector<std::int64_t> reExports;
  NoteDrafts drafts;

  std::vector<HighlightLibraryItem> library;
  std::vector<KnowledgeBaseEntry> entries;
  std::set<std::int64_t> failingHighlights;
  std::set<std::int64_t> failingArticles;
  bool failLibrary = false;
  // Not owned. While null, the library is read without waiting.
  QTimer* libraryGate = nullptr;
  bool failBatch = false;
  std::vector<std::int64_t> exported;
  std::vector<std::int64_t> packaged;

  QCoro::Task<std::optional<Note>> note(std::int64_t articleId) override {
    if (failNoteReads) throw std::runtime_error("disk I/O error");
    auto found = notes.find(articleId);
    // An article without a note is an empty result, not an error.
    if (found == notes.end()) co_return std::nullopt;
    co_return Note{articleId, found->second, {}};
  }
  QCoro::Task<std::vector<Highlight>> highlights(std::int64_t articleId) override {
    // A copy: the task's promise moves from what it is given.
    co_return std::vector<Highlight>(articleHighlights[articleId]);
  }
  QCoro::Task<Note> saveNote(std::int64_t articleId, std::string body) override {
    // Thrown before anything is recorded, so a failed save leaves both the saves and the stored
    // note as they were.
    if (failSaves) throw DatabaseError(SQLITE_BUSY, "database is locked");
    saves.emplace_back(articleId, body);
    notes[articleId] = body;
    co_return Note{articleId, body, {}};
  }
  void scheduleReExportIfExported(std::int64_t articleId, std::chrono::nanoseconds debounce) override {
    // Only a delay of exactly thirty seconds is recorded; a caller that passes another one shows
    // up as a missing entry.
    if (debounce == std::chrono::seconds(30)) reExports.push_back(articleId);
  }
  NoteDrafts& noteDrafts() override { return drafts; }

  QCoro::Task<std::vector<HighlightLibraryItem>> highlightLibrary() override {
    // Held until the gate's timer fires, as a slow read would be.
    if (libraryGate) co_await qCoro(libraryGate, &QTimer::timeout);
    // Checked after the gate, so a test can still switch the failure on, or change the items,
    // while the read is held.
    if (failLibrary) throw std::runtime_error("no such table");
    co_return std::vector<HighlightLibraryItem>(library);
  }
  QCoro::Task<std::vector<KnowledgeBaseEntry>> knowledgeBaseEntries() override { co_return std::vector<KnowledgeBaseEntry>(entries); }
  QCoro::Task<std::string> exportHighlight(std::int64_t highlightId) override {
    bool known = false;
    for (auto& item : library) known = known || item.highlight.id == highlightId;
    // An id the library does not hold fails in the same way as one marked as failing.
    if (!known || failingHighlights.contains(highlightId)) throw std::runtime_error("highlight not found");
    exported.push_back(highlightId);
    for (auto& item : library)
      if (item.highlight.id == highlightId) item.exportedAt = std::chrono::system_clock::now();
    co_return "/vault/h" + std::to_string(highlightId) + ".md";
  }
  QCoro::Task<ExportResult> exportHighlights(std::vector<std::int64_t> ids) override {
    // Fails the batch as a whole by throwing, unlike a single failing id, which is listed in the
    // result while the others go on.
    if (failBatch) throw std::runtime_error("no such table");
    ExportResult result;
    for (auto id : ids) {
      // Looked up before the failing ids, so an item exported earlier is skipped even when it is
      // marked as failing. An id given twice is exported once, because the first export stamps the
      // item.
      bool before = false;
      for (auto& item : library) before = before || (item.highlight.id == id && item.exportedAt);
      if (before) {
        result.skipped.push_back(id);
        continue;
      }
      if (failingHighlights.contains(id)) {
        result.failures.push_back(std::to_string(id) + ": failed");
        continue;
      }
      auto pending = exportHighlight(id);
      co_await std::move(pending);
      ++result.count;
    }
    co_return result;
  }
  QCoro::Task<std::string> exportArticlePackage(std::int64_t articleId) override {
    if (failingArticles.contains(articleId)) throw std::runtime_error("article not found");
    packaged.push_back(articleId);
    co_return "/vault/a" + std::to_string(articleId) + ".md";
  }
};

}  // namespace ls::test
