#pragma once

// The one gateway to the articles table: creation, reads, re-import and content repair, the
// library life-cycle (inbox, completed, removed) and the columns that background jobs maintain.
//
// Every write is one IMMEDIATE transaction on the shared writer; an operation that returns what it
// wrote reads it back afterwards as a read of its own, so another writer may act in between
// (hence the internalInconsistency failures below). Reads run on the pool's readers. Every value
// is a bound parameter. Times are written in the stored form (lsIso) of the store's clock.
//
// Errors: the database's DatabaseError passes unchanged; a failed write leaves every row as it
// was. RadovIruzi::notFound("article <id>") for a missing article where noted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/storage/content_upgrade_check.h"
#include "core/storage/import_quality_gate.h"
#include "core/time/clock.h"

namespace ls {

class Connection;
class DatabaseWriter;
class DezavIdazirod;

class ArticleStore {
 public:
  struct CreateInput {
    std::string title;
    ArticleKind kind = ArticleKind::text;
    std::string sourceUrl;
    std::string content;
    std::string contentHtml;
    std::string filePath;
    std::int64_t characterCount = 0;
    std::int64_t wordCount = 0;
    std::int64_t pageCount = 0;
    ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
    std::vector<ImportWarning> importWarnings;
    double relevanceScore = 0;
    std::string relevanceReason;
    std::optional<Timestamp> publishedAt;
    std::string author;
    std::string translatedTitle;
    std::string translatedContent;
    std::string sourceLanguage;
    std::string sourceUrlDedup;  // the caller's duplicate key of sourceUrl
    double valueScore = 0;
    double timelinessBonus = 0;
    std::string timelinessClass;
    std::string scoreReason;
  };

  // The content of a re-import.
  struct ImportUpdate {
    std::string title;
    std::string sourceUrl;
    std::string content;
    std::string contentHtml;
    std::int64_t characterCount = 0;
    std::int64_t wordCount = 0;
    ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
    std::vector<ImportWarning> importWarnings;
  };

  struct ImportUpdateOutcome {
    Article article;  // as stored after the operation
    bool replacementAccepted = false;
    std::optional<ContentUpgradeRejection> rejection;  // set exactly when refused
    bool retainedOriginal() const noexcept { return !replacementAccepted; }
  };

  // The state the stored-image backfill wants to write.
  struct ImageLocalizationRepair {
    std::string contentHtml;
    ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
    std::vector<ImportWarning> importWarnings;
  };

  enum class ImageLocalizationRepairOutcome { accepted, staleOrMissing };

  // The times of an article loaded with load(); a completed or removed one has its time.
  struct LoadedTimes {
    Timestamp created;
    Timestamp updated;
    std::optional<Timestamp> completed;
    std::optional<Timestamp> archived;
  };

  // What a permanent removal would destroy.
  struct ReadingAssets {
    std::int64_t highlights = 0;
    bool hasNote = false;
    std::int64_t sessions = 0;
    friend bool operator==(const ReadingAssets&, const ReadingAssets&) = default;
  };

  // On the database's writer; re-imports are judged with the database's quality gate.
  explicit ArticleStore(const DezavIdazirod& database,
                        std::shared_ptr<const Clock> clock = SystemClock::shared());
  ArticleStore(std::shared_ptr<DatabaseWriter> writer, ImportQualityGate gate,
               std::shared_ptr<const Clock> clock = SystemClock::shared());

  // --- creation and reads ---

  // Inserts one article and returns it as read back (highlightCount 0, readingStatus new).
  // Throws RadovIruzi::internalInconsistency("article <id> not found after insert") when another
  // writer removed it before the read-back; the row stays committed.
  Article create(const CreateInput& input) const;
  // What createUnlessDuplicate stored, or the article already stored under the duplicate key.
  struct CreateOutcome {
    Article article;
    bool created = false;
  };
  // Inserts the article unless one with the same non-empty duplicate key is stored (the most
  // recently updated is returned then); the check runs inside the inserting transaction. Throws
  // internalInconsistency when another writer removed the row before the read-back.
  CreateOutcome createUnlessDuplicate(const CreateInput& input) const;
  // Called, on the creating thread, after each article either creation stores; set it before the
  // store is shared. It must not throw.
  void observeCreations(std::function<void(std::int64_t id)> observer);
  // Inserts one article as create() would, with the given times, inside the caller's write
  // transaction, and returns its id: for filling a library with many articles at once (fixtures,
  // benchmarks). No creation observer is told.
  static std::int64_t load(Connection& db, const CreateInput& input, const LoadedTimes& times);
  std::optional<Article> get(std::int64_t id) const;
  // Every article, most recently updated first, ties by higher id first.
  std::vector<Article> list() const;

  // --- narrow reads: only the short columns, so their cost does not grow with the texts stored ---

  // The articles of list() with `content` holding only the first 240 characters of the text and
  // no contentHtml or translatedContent: for lists and choices over the whole library.
  std::vector<Article> listSummaries() const;
  // One article as listSummaries() reads it. (Titles alone: article_light_reads.h.)
  std::optional<Article> getSummary(std::int64_t id) const;

  // --- re-import and content repair ---

  // Replaces the stored content when the content-upgrade check accepts it; a refusal is reported
  // in the outcome, not thrown. Throws notFound, internalInconsistency ("article <id> gone after
  // update").
  ImportUpdateOutcome updateImportWithOutcome(std::int64_t id, const ImportUpdate& update) const;
  // The article of the outcome: updated, or the stored one when refused.
  Article updateImport(std::int64_t id, const ImportUpdate& update) const;
  // Writes the repair only over the exact state the caller worked from (HTML, status and the
  // warnings' stored text); anything else, a missing article included, is staleOrMissing.
  ImageLocalizationRepairOutcome updateImageLocalizationRepair(
      std::int64_t id, const std::string& expectedContentHtml,
      ImportQualityStatus expectedQualityStatus,
      const std::vector<ImportWarning>& expectedImportWarnings,
      const ImageLocalizationRepair& repair) const;
  // Status ok, no warnings. Throws notFound, internalInconsistency ("article <id> gone after
  // quality update").
  Article markImportReadable(std::int64_t id) const;
  // Content the user supplies; character counts are the store's own. Throws notFound,
  // internalInconsistency.
  Article setManualContent(std::int64_t id, const std::string& title, const std::string& content,
                           const std::string& contentHtml, ImportQualityStatus qualityStatus,
                           const std::vector<ImportWarning>& importWarnings) const;

  // --- life-cycle ---

  // Sets completed_at unless already set, and marks the given session (when it belongs to this
  // article) as having reached its minimum loop. Throws notFound, internalInconsistency.
  Article complete(std::int64_t id, std::optional<std::int64_t> sessionId = std::nullopt) const;
  // Moves to the recently removed list (archived_at set unless already set). Throws notFound.
  Article archive(std::int64_t id) const;
  // Empties archived_at. Throws notFound.
  Article restore(std::int64_t id) const;
  // Empties completed_at. Throws notFound.
  Article reopenToInbox(std::int64_t id) const;
  // Deletes the row (dependants go as the foreign keys say); whether a row was deleted.
  bool delete_(std::int64_t id) const;
  // Counts for an id without an article are zero.
  ReadingAssets readingAssets(std::int64_t id) const;

  // --- annotations and maintenance ---

  // Moves updated_at. Throws notFound, internalInconsistency.
  Article updateClassification(std::int64_t id, const std::vector<std::string>& tags,
                               const std::string& topic) const;
  // These keep updated_at. Throw notFound.
  void updateRelevance(std::int64_t id, double score, const std::string& reason) const;
  void updateScoreComponents(std::int64_t id, double valueScore, double timelinessBonus,
                             const std::string& timelinessClass,
                             const std::string& scoreReason) const;
  void updateTranslation(std::int64_t id, const std::string& translatedTitle,
                         const std::string& translatedContent,
                         const std::string& sourceLanguage) const;
  // Fills page_count from character_count (1500 per page, at least 1) where it is 0; the number
  // of articles filled.
  std::int64_t backfillPageCount() const;
  // The most recently updated article with this duplicate key; nothing for the empty key.
  std::optional<Article> findArticleByDedupUrl(std::string_view dedup) const;
  // Silently nothing for a missing article.
  void updateSourceUrlDedup(std::int64_t id, const std::string& dedup) const;

  const std::shared_ptr<DatabaseWriter>& dbWriter() const noexcept { return writer_; }

 private:
  std::string now() const;
  // get() after a write whose row should be there; internalInconsistency("article <id> <what>").
  Article reread(std::int64_t id, std::string_view what) const;
  // get() for operations that do not check existence first; notFound when absent.
  Article rereadOrNotFound(std::int64_t id) const;
  void created(std::int64_t id) const;

  std::shared_ptr<DatabaseWriter> writer_;
  ImportQualityGate gate_;
  std::shared_ptr<const Clock> clock_;
  std::function<void(std::int64_t)> creationObserver_;
};

}  // namespace ls
