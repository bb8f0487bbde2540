// Re-import and content repair of stored articles.
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/article_readable_length.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_mapper.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

// Counted as on insertion, so content_length and html_length keep one meaning through re-imports
// and repairs.
std::int64_t characters(std::string_view text) {
  return static_cast<std::int64_t>(text::graphemeCount(text));
}

std::string notFoundText(std::int64_t id) { return "article " + std::to_string(id); }

// Filled by position. The first three members are all strings, so a swap would still compile; keep
// the order equal to that of the overload below.
ContentUpgradeCandidate candidateOf(const Article& article) {
  return {article.content, article.contentHtml, article.sourceUrl, article.qualityStatus,
          article.importWarnings};
}

// Title and counts are left out, so a re-import that changes only these is still judged by its
// content, link, status and warnings.
ContentUpgradeCandidate candidateOf(const ArticleStore::ImportUpdate& update) {
  return {update.content, update.contentHtml, update.sourceUrl, update.qualityStatus,
          update.importWarnings};
}

// Carries the result out of the transaction. No stored article means the id is missing; a
// rejection means nothing was written and stored is still current; otherwise changed holds the
// number of rows updated.
struct ReimportWrite {
  std::optional<Article> stored;
  std::optional<ContentUpgradeRejection> rejection;
  std::int64_t changed = 0;
};

}  // namespace

ArticleStore::ImportUpdateOutcome ArticleStore::updateImportWithOutcome(
    std::int64_t id, const ImportUpdate& update) const {
  // The stored content is read, judged and replaced in one write transaction, so that an edit or
  // repair made by another writer meanwhile is never overwritten by content judged against the
  // older state.
  const std::string now = this->now();
  ReimportWrite result = writer_->write([&](Connection& db) {
    ReimportWrite write;
    // Reads on the writing connection instead of calling get(), which would read outside this
    // transaction and could judge an older state.
    auto stored = article_query::fetch(db, article_query::Tail::byId, {id}, *clock_);
    if (stored.empty()) return write;
    write.stored = std::move(stored.front());
    // The stored article goes first and the update second; the check compares the new with the
    // old.
    const ContentUpgradeDecision decision =
        contentUpgradeCheck(candidateOf(*write.stored), candidateOf(update), gate_);
    if (!decision.isAccepted()) {
      write.rejection = decision.rejection();
      return write;
    }
    // Columns not named here, such as source_url_dedup, page_count and the translation, keep their
    // values.
    db.execute(
        "UPDATE articles\n"
        "SET title = ?, source_url = ?, content = ?, content_html = ?,\n"
        "    character_count = ?, word_count = ?, quality_status = ?,\n"
        "    import_warnings = ?, content_length = ?, html_length = ?,\n"
        "    last_imported_at = ?, updated_at = ?\n"
        "WHERE id = ?",
        {update.title, update.sourceUrl, update.content, update.contentHtml, update.characterCount,
         update.wordCount, toRaw(update.qualityStatus), encodeImportWarnings(update.importWarnings),
         characters(update.content), characters(update.contentHtml), now, now, id});
    write.changed = db.changesCount();
    return write;
  });

  // Tested first, because a missing article also leaves rejection empty and changed at 0.
  if (!result.stored) throw RadovIruzi::notFound(notFoundText(id));
  // A refusal returns the article read inside the transaction, so no second read is needed and it
  // is exactly the state that was judged.
  if (result.rejection) return {std::move(*result.stored), false, std::move(result.rejection)};
  if (result.changed == 0) throw RadovIruzi::notFound(notFoundText(id));
  return {reread(id, "gone after update"), true, std::nullopt};
}

// A refusal looks like success here, as the stored article comes back either way; callers that
// must tell them apart use the outcome.
Article ArticleStore::updateImport(std::int64_t id, const ImportUpdate& update) const {
  return updateImportWithOutcome(id, update).article;
}

ArticleStore::ImageLocalizationRepairOutcome ArticleStore::updateImageLocalizationRepair(
    std::int64_t id, const std::string& expectedContentHtml,
    ImportQualityStatus expectedQualityStatus,
    const std::vector<ImportWarning>& expectedImportWarnings,
    const ImageLocalizationRepair& repair) const {
  const std::string now = this->now();
  const bool accepted = writer_->write([&](Connection& db) {
    // The WHERE clause is the check, so comparing and writing are one step. If the caller expected
    // status ok and the row has since changed to another, no row matches and nothing is written.
    // Warnings are compared as encoded text, so the expected list must encode to exactly the
    // stored string. The plain text and last_imported_at stay as they are.
    db.execute(
        "UPDATE articles\n"
        "SET content_html = ?, html_length = ?, quality_status = ?,\n"
        "    import_warnings = ?, updated_at = ?\n"
        "WHERE id = ? AND content_html = ? AND quality_status = ?\n"
        "    AND import_warnings = ?",
        {repair.contentHtml, characters(repair.contentHtml), toRaw(repair.qualityStatus),
         encodeImportWarnings(repair.importWarnings), now, id, expectedContentHtml,
         toRaw(expectedQualityStatus), encodeImportWarnings(expectedImportWarnings)});
    return db.changesCount() > 0;
  });
  return accepted ? ImageLocalizationRepairOutcome::accepted
                  : ImageLocalizationRepairOutcome::staleOrMissing;
}

// Changes only the verdict, whatever it was before; texts and last_imported_at stay.
Article ArticleStore::markImportReadable(std::int64_t id) const {
  const std::string now = this->now();
  const std::int64_t changed = writer_->write([&](Connection& db) {
    db.execute(
        "UPDATE articles\n"
        "SET quality_status = ?, import_warnings = ?, updated_at = ?\n"
        "WHERE id = ?",
        {toRaw(ImportQualityStatus::ok), encodeImportWarnings({}), now, id});
    // SQLite counts a matched row even when its values stay the same, so 0 means the id is
    // missing, not that the article was already marked.
    return db.changesCount();
  });
  if (changed == 0) throw RadovIruzi::notFound(notFoundText(id));
  return reread(id, "gone after quality update");
}

// Unlike a re-import, this asks neither the upgrade check nor the gate: the given content replaces
// the stored one even if it is shorter, with the status and warnings the caller chose.
Article ArticleStore::setManualContent(std::int64_t id, const std::string& title,
                                       const std::string& content, const std::string& contentHtml,
                                       ImportQualityStatus qualityStatus,
                                       const std::vector<ImportWarning>& importWarnings) const {
  const std::string now = this->now();
  // Counted as every import counts.
  const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(contentHtml);
  // character_count and word_count come from measuring the HTML, content_length from the plain
  // text, so the two character figures may differ.
  const std::int64_t changed = writer_->write([&](Connection& db) {
    db.execute(
        "UPDATE articles\n"
        "SET title = ?, content = ?, content_html = ?,\n"
        "    character_count = ?, word_count = ?, content_length = ?, html_length = ?,\n"
        "    quality_status = ?, import_warnings = ?,\n"
        "    last_imported_at = ?, updated_at = ?\n"
        "WHERE id = ?",
        {title, content, contentHtml, length.characterCount, length.wordCount, characters(content), characters(contentHtml),
         toRaw(qualityStatus), encodeImportWarnings(importWarnings), now, now, id});
    return db.changesCount();
  });
  // Thrown after the transaction has ended; with no matching row there was nothing to undo.
  if (changed == 0) throw RadovIruzi::notFound(notFoundText(id));
  return reread(id, "gone after manual content update");
}

}  // namespace ls
