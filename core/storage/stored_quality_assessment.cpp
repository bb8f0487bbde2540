/*
 * Derives quality warnings from stored content and turns a differing result into a guarded update.
 * Judging reads the row, runs the gate after that read has ended and packs the new values together
 * with the ones it judged; applying later uses those old values as conditions. The two steps can
 * therefore lie apart in time without overwriting a change made in between.
 */
#include "core/storage/stored_quality_assessment.h"

#include <algorithm>
#include <string>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/import_source_hosts.h"
#include "core/storage/stored_values.h"

namespace ls {

namespace {

bool containsWarning(const std::vector<ImportWarning>& warnings, ImportWarning warning) {
  return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
}

}  // namespace

// Walks the declared cases rather than the input, which sorts and removes duplicates at once: for
// cases A, B, C the input C, A, C gives A, C.
std::vector<ImportWarning> canonicalImportWarnings(const std::vector<ImportWarning>& warnings) {
  std::vector<ImportWarning> out;
  for (ImportWarning warning : allCases<ImportWarning>())
    if (containsWarning(warnings, warning)) out.push_back(warning);
  return out;
}

std::vector<ImportWarning> assessStoredImportQuality(const ImportQualityGate& gate,
                                                     std::string_view text, std::string_view html,
                                                     std::string_view sourceUrl,
                                                     const std::vector<ImportWarning>& storedWarnings) {
  QualityAssessmentInput input;
  input.text = std::string(text);
  input.html = std::string(html);
  input.captureMetadataHtml = std::nullopt;
  // The stored warnings are the only remaining trace of how the content was fetched, so this one
  // is handed back to the gate as input.
  input.usedFallback = containsWarning(storedWarnings, ImportWarning::fallbackUrlFetch);
  input.sourceUrl = std::string(sourceUrl);
  input.contentTemplate = ImportContentTemplate::standard;
  auto warnings = gate(input).importWarnings;

  // All three conditions must hold for a second judgement. A WeChat article already stored with
  // the short-text warning keeps the standard result, as does a short page from any other host.
  if (containsWarning(warnings, ImportWarning::shortText) &&
      !containsWarning(storedWarnings, ImportWarning::shortText) && isWeChatUrl(sourceUrl)) {
    input.contentTemplate = ImportContentTemplate::wechatShortPost;
    // The second answer replaces the first entirely, so other warnings may differ too and not just
    // the short-text one.
    warnings = gate(input).importWarnings;
  }
  return canonicalImportWarnings(warnings);
}

StoredQualityJudgement judgeStoredArticleQuality(DatabaseWriter& writer, const ImportQualityGate& gate,
                                                 std::int64_t id) {
  // Owns copies of the columns, so nothing refers to the statement once the read has ended.
  struct Stored {
    std::string sourceUrl, content, contentHtml, status, warnings, updatedAt;
  };
  const auto stored = writer.read([id](Connection& db) -> std::optional<Stored> {
    auto row = db.cachedStatement(
        "SELECT source_url, content, content_html, quality_status, import_warnings, updated_at\n"
        "FROM articles WHERE id = ?");
    row->setArguments({id});
    if (!row->step()) return std::nullopt;
    return Stored{storage::lenientText(row->value(0)), storage::lenientText(row->value(1)),
                  storage::lenientText(row->value(2)), storage::lenientText(row->value(3)),
                  storage::lenientText(row->value(4)), storage::lenientText(row->value(5))};
  });
  StoredQualityJudgement judgement;
  if (!stored) return judgement;
  judgement.found = true;
  const auto warnings = assessStoredImportQuality(gate, stored->content, stored->contentHtml, stored->sourceUrl,
                                                  decodeImportWarnings(stored->warnings));
  // The last three values are the row as it was read; applyStoredQualityRewrites compares them
  // with the row before writing.
  StoredQualityRewrite rewrite{id, std::string(toRaw(qualityStatusForWarnings(warnings))),
                               encodeImportWarnings(warnings), stored->updatedAt, stored->status, stored->warnings};
  // Left empty when both texts are equal, so unchanged articles cost no write.
  if (rewrite.status != stored->status || rewrite.warnings != stored->warnings) judgement.rewrite = std::move(rewrite);
  return judgement;
}

std::vector<std::int64_t> applyStoredQualityRewrites(DatabaseWriter& writer,
                                                     std::span<const StoredQualityRewrite> rewrites) {
  if (rewrites.empty()) return {};
  return writer.write([&](Connection& db) {
    std::vector<std::int64_t> written;
    for (const auto& rewrite : rewrites) {
      // The id finds the row and the other three conditions prove it is still the one judged. If
      // an edit has moved updated_at, the statement matches nothing and the edit stands.
      db.execute(
          "UPDATE articles\nSET quality_status = ?, import_warnings = ?\n"
          "WHERE id = ? AND updated_at = ? AND quality_status = ? AND import_warnings = ?",
          {rewrite.status, rewrite.warnings, rewrite.id, rewrite.judgedUpdatedAt, rewrite.judgedStatus,
           rewrite.judgedWarnings});
      // Must be asked right after each UPDATE, before the next one replaces the count. Zero means
      // the row is gone or no longer matches; it is left out of the result and the rest of the
      // batch goes on.
      if (db.changesCount() > 0) written.push_back(rewrite.id);
    }
    return written;
  });
}

}  // namespace ls
