#include "core/storage/stored_import_quality_recomputation.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "core/storage/article_mapper.h"
#include "core/storage/stored_quality_assessment.h"
#include "core/storage/stored_values.h"

namespace ls {
namespace {

enum class ArticleOutcome { missing, unchanged, changed };

constexpr std::size_t kArticlesPerTransaction = 16;

// Reads, judges and (in apply mode) rewrites one article.
ArticleOutcome recomputeArticle(Connection& db, const ImportQualityGate& gate, std::int64_t id,
                                StoredImportQualityRecomputationMode mode) {
  std::string sourceUrl, content, contentHtml, storedStatus, storedWarnings;
  {
    auto row = db.cachedStatement(
        "SELECT source_url, content, content_html, quality_status, import_warnings\n"
        "FROM articles WHERE id = ?");
    row->setArguments({id});
    if (!row->step()) return ArticleOutcome::missing;
    sourceUrl = storage::lenientText(row->value(0));
    content = storage::lenientText(row->value(1));
    contentHtml = storage::lenientText(row->value(2));
    storedStatus = storage::lenientText(row->value(3));
    storedWarnings = storage::lenientText(row->value(4));
  }
  const auto warnings =
      assessStoredImportQuality(gate, content, contentHtml, sourceUrl, decodeImportWarnings(storedWarnings));
  const std::string_view status = toRaw(qualityStatusForWarnings(warnings));
  const std::string encoded = encodeImportWarnings(warnings);
  if (status == storedStatus && encoded == storedWarnings) return ArticleOutcome::unchanged;
  if (mode == StoredImportQualityRecomputationMode::apply)
    db.execute("UPDATE articles\nSET quality_status = ?, import_warnings = ?\nWHERE id = ?", {status, encoded, id});
  return ArticleOutcome::changed;
}

void tally(StoredImportQualityRecomputationReport& report, std::int64_t id, ArticleOutcome outcome) {
  if (outcome == ArticleOutcome::missing) return;
  ++report.processedArticles;
  if (outcome == ArticleOutcome::changed) report.changedArticleIds.push_back(id);
}

}  // namespace

StoredImportQualityRecomputationReport recomputeStoredImportQuality(DatabaseWriter& writer,
                                                                   const ImportQualityGate& gate,
                                                                   StoredImportQualityRecomputationMode mode,
                                                                   std::string_view reason) {
  StoredImportQualityRecomputationReport report;
  report.mode = mode;
  report.reason = std::string(reason);
  if (!gate) {
    report.gateAvailable = false;
    return report;
  }
  const std::vector<std::int64_t> ids =
      writer.read([](Connection& db) { return db.fetchColumn<std::int64_t>("SELECT id FROM articles ORDER BY id"); });
  report.totalArticles = static_cast<std::int64_t>(ids.size());
  // A few dozen articles per transaction, with a pause between: in one transaction the interface's
  // own writes waited for the whole library.
  const auto judgeBatch = [&](std::size_t from, std::size_t to) {
    return [&, from, to](Connection& db) {
      for (std::size_t i = from; i < to; ++i) {
        try {
          tally(report, ids[i], recomputeArticle(db, gate, ids[i], mode));
        } catch (const std::exception& error) {
          report.failures.push_back({ids[i], error.what()});
        }
      }
    };
  };
  for (std::size_t from = 0; from < ids.size(); from += kArticlesPerTransaction) {
    const std::size_t to = std::min(ids.size(), from + kArticlesPerTransaction);
    if (mode == StoredImportQualityRecomputationMode::apply)
      writer.write(judgeBatch(from, to));
    else
      writer.read(judgeBatch(from, to));
    pauseBetweenWrites();
  }
  if (mode == StoredImportQualityRecomputationMode::apply && report.failures.empty()) {
    writer.write([](Connection& db) {
      writeSetting(db, kStoredImportQualityRecomputationVersionKey, kStoredImportQualityRecomputationVersion);
    });
    report.completionRecorded = true;
  }
  return report;
}

std::optional<StoredImportQualityRecomputationReport> recomputeStoredImportQualityIfNeeded(
    DatabaseWriter& writer, const ImportQualityGate& gate, std::string_view reason) {
  const auto stored = writer.read([](Connection& db) {
    return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?",
                                       {kStoredImportQualityRecomputationVersionKey});
  });
  if (stored == kStoredImportQualityRecomputationVersion) return std::nullopt;
  return recomputeStoredImportQuality(writer, gate, StoredImportQualityRecomputationMode::apply, reason);
}

std::optional<StoredImportQualityRecomputationReport> recomputeStoredImportQualityOfArticle(
    DatabaseWriter& writer, const ImportQualityGate& gate, std::int64_t id, std::string_view reason) {
  StoredImportQualityRecomputationReport report;
  report.reason = std::string(reason);
  if (!gate) {
    report.gateAvailable = false;
    const bool exists = writer.read([id](Connection& db) { return ArticleMapper::exists(db, id); });
    if (!exists) return std::nullopt;
    return report;
  }
  const ArticleOutcome outcome = writer.write(
      [&](Connection& db) { return recomputeArticle(db, gate, id, StoredImportQualityRecomputationMode::apply); });
  if (outcome == ArticleOutcome::missing) return std::nullopt;
  report.totalArticles = 1;
  tally(report, id, outcome);
  return report;
}

Article DezavIdazirod::recomputeStoredImportQualityForArticle(std::int64_t id, std::string_view reason) const {
  const std::string name = "article " + std::to_string(id);
  if (!recomputeStoredImportQualityOfArticle(*dbWriter_, services_.assessImportQuality, id, reason))
    throw RadovIruzi::notFound(name);
  auto article = ArticleStore(*this).get(id);
  if (!article) throw RadovIruzi::internalInconsistency(name + " gone after quality recomputation");
  return std::move(*article);
}

}  // namespace ls
