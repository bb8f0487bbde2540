/*
 * Judges the quality of stored articles again and writes back what differs. The full run lists the
 * ids, judges them one by one, collects rewrites into small batches and gathers the results in a
 * report; the conditional form first compares the version kept in the settings. The single-article
 * path instead reads, judges and writes within one write transaction, and the database object's
 * method wraps it and returns the article read afresh.
 */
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

// The value changed means that the judgement differs from the stored one; whether it was also
// written depends on the mode.
enum class ArticleOutcome { missing, unchanged, changed };

// Upper limit of one batch: 70 changed articles are written as 32, 32 and 6.
constexpr std::size_t kRewritesPerTransaction = 32;

// Reads, judges and (in apply mode) rewrites one article.
ArticleOutcome recomputeArticle(Connection& db, const ImportQualityGate& gate, std::int64_t id,
                                StoredImportQualityRecomputationMode mode) {
  // The values are copied out in a block of their own, so the statement is out of scope before the
  // gate runs and before the UPDATE.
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
  // Compares the stored texts, not their meaning: the same warnings spelled in another order count
  // as changed and are rewritten in the encoder's form.
  if (status == storedStatus && encoded == storedWarnings) return ArticleOutcome::unchanged;
  // Needs no check that the row is still as judged, because the caller runs the read and this
  // write in one write transaction.
  if (mode == StoredImportQualityRecomputationMode::apply)
    db.execute("UPDATE articles\nSET quality_status = ?, import_warnings = ?\nWHERE id = ?", {status, encoded, id});
  return ArticleOutcome::changed;
}

void tallyOne(StoredImportQualityRecomputationReport& report, std::int64_t id, ArticleOutcome outcome) {
  if (outcome == ArticleOutcome::missing) return;
  ++report.processedArticles;
  if (outcome == ArticleOutcome::changed) report.changedArticleIds.push_back(id);
}

}  // namespace

StoredImportQualityRecomputationReport recomputeStoredImportQuality(DatabaseWriter& writer,
                                                                   const ImportQualityGate& gate,
                                                                   StoredImportQualityRecomputationMode mode,
                                                                   std::string_view reason, std::stop_token stop) {
  StoredImportQualityRecomputationReport report;
  report.mode = mode;
  report.reason = std::string(reason);
  // Leaves before listing, so the totals stay 0 and no version is recorded; the conditional form
  // will therefore try again on its next call.
  if (!gate) {
    report.gateAvailable = false;
    return report;
  }
  // The list is fixed here. Articles added during the run are not visited, and those deleted
  // meanwhile come back as not found.
  const std::vector<std::int64_t> ids =
      writer.read([](Connection& db) { return db.fetchColumn<std::int64_t>("SELECT id FROM articles ORDER BY id"); });
  report.totalArticles = static_cast<std::int64_t>(ids.size());
  // Each article is judged outside any transaction and the changed ones are written a few at a
  // time: judged inside the write, a batch of large pages kept the interface's writes waiting.
  std::vector<StoredQualityRewrite> pending;
  // Writes the pending batch and empties it whether or not the write succeeded, so a failed batch
  // is not tried again in this run.
  const auto flush = [&] {
    if (pending.empty()) return;
    try {
      const auto written = applyStoredQualityRewrites(writer, pending);
      // Only ids actually written come back. An article whose row no longer matched what was
      // judged stays counted as processed but appears neither as changed nor as failed.
      report.changedArticleIds.insert(report.changedArticleIds.end(), written.begin(), written.end());
    } catch (const std::exception& error) {
      // The batch is one transaction, so its error applies to every article in it and each is
      // listed with the same message.
      for (const auto& rewrite : pending) report.failures.push_back({rewrite.id, error.what()});
    }
    pending.clear();
    pauseBetweenWrites();
  };
  for (std::int64_t id : ids) {
    // Checked between articles: the one being judged is finished, and rewrites already pending are
    // still written by the flush after the loop.
    if (stop.stop_requested()) break;
    try {
      StoredQualityJudgement judgement = judgeStoredArticleQuality(writer, gate, id);
      if (!judgement.found) continue;
      ++report.processedArticles;
      if (!judgement.rewrite) continue;
      // A dry run reports the id at once and leaves pending empty, so flush has nothing to write.
      if (mode == StoredImportQualityRecomputationMode::dryRun) {
        report.changedArticleIds.push_back(id);
        continue;
      }
      pending.push_back(std::move(*judgement.rewrite));
      if (pending.size() >= kRewritesPerTransaction) flush();
    } catch (const std::exception& error) {
      report.failures.push_back({id, error.what()});
    }
  }
  // Writes the last batch, which is usually not full.
  flush();
  std::sort(report.changedArticleIds.begin(), report.changedArticleIds.end());
  // The stop is asked again, so a request arriving after the last article also withholds the
  // version. A single failure does the same, and the next conditional run then judges all articles
  // again.
  if (mode == StoredImportQualityRecomputationMode::apply && report.failures.empty() && !stop.stop_requested()) {
    writer.write([](Connection& db) {
      writeSetting(db, kStoredImportQualityRecomputationVersionKey, kStoredImportQualityRecomputationVersion);
    });
    report.completionRecorded = true;
  }
  return report;
}

std::optional<StoredImportQualityRecomputationReport> recomputeStoredImportQualityIfNeeded(
    DatabaseWriter& writer, const ImportQualityGate& gate, std::string_view reason, std::stop_token stop) {
  const auto stored = writer.read([](Connection& db) {
    return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?",
                                       {kStoredImportQualityRecomputationVersionKey});
  });
  // The version is the only progress kept, so any other stored value leads to a run from the first
  // article.
  if (stored == kStoredImportQualityRecomputationVersion) return std::nullopt;
  return recomputeStoredImportQuality(writer, gate, StoredImportQualityRecomputationMode::apply, reason, std::move(stop));
}

std::optional<StoredImportQualityRecomputationReport> recomputeStoredImportQualityOfArticle(
    DatabaseWriter& writer, const ImportQualityGate& gate, std::int64_t id, std::string_view reason) {
  StoredImportQualityRecomputationReport report;
  report.reason = std::string(reason);
  if (!gate) {
    report.gateAvailable = false;
    // Even without a gate the caller can tell a missing article, which gives nothing, from an
    // existing one, which gives a report with gateAvailable false.
    const bool exists = writer.read([id](Connection& db) { return ArticleMapper::exists(db, id); });
    if (!exists) return std::nullopt;
    return report;
  }
  // Holding the write transaction while the gate judges keeps other writes from coming between
  // read and update, at the cost of making them wait for this one article.
  const ArticleOutcome outcome = writer.write(
      [&](Connection& db) { return recomputeArticle(db, gate, id, StoredImportQualityRecomputationMode::apply); });
  if (outcome == ArticleOutcome::missing) return std::nullopt;
  report.totalArticles = 1;
  tallyOne(report, id, outcome);
  return report;
}

Article DezavIdazirod::recomputeStoredImportQualityForArticle(std::int64_t id, std::string_view reason) const {
  const std::string name = "article " + std::to_string(id);
  if (!recomputeStoredImportQualityOfArticle(*dbWriter_, services_.assessImportQuality, id, reason))
    throw RadovIruzi::notFound(name);
  // This read follows the commit, so the article can have vanished since; that is reported
  // differently from an id that was unknown at the start. Without a gate the article is returned
  // as stored.
  auto article = ArticleStore(*this).get(id);
  if (!article) throw RadovIruzi::internalInconsistency(name + " gone after quality recomputation");
  return std::move(*article);
}

}  // namespace ls
