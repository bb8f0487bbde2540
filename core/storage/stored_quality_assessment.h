#pragma once

// The quality gate's judgement of content that is already stored (or about to replace stored
// content), where the capture that produced it is gone: whether the fallback fetch was used is
// read from the warnings the content carries, and the standard length expectations apply.
//
// One exception: the gate expects far less text of a WeChat short post, and nothing stored says
// that an article was one. A WeChat article that was stored without "short_text" but that the
// standard expectations would call short can only have passed the gate as a short post, so it is
// judged as one again; otherwise every start would flip such posts to needs_review.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/storage/import_quality_gate.h"

namespace ls {

// The gate's warnings for the content, once each, in declaration order. `gate` must not be empty.
std::vector<ImportWarning> assessStoredImportQuality(const ImportQualityGate& gate,
                                                     std::string_view text, std::string_view html,
                                                     std::string_view sourceUrl,
                                                     const std::vector<ImportWarning>& storedWarnings);

// The warnings once each, in declaration order.
std::vector<ImportWarning> canonicalImportWarnings(const std::vector<ImportWarning>& warnings);

class DatabaseWriter;

// A stored article's quality judged anew, to be written only while the row still holds what was
// judged: a newer import or edit of the article meanwhile wins.
struct StoredQualityRewrite {
  std::int64_t id = 0;
  std::string status;
  std::string warnings;
  std::string judgedUpdatedAt;
  std::string judgedStatus;
  std::string judgedWarnings;
};

struct StoredQualityJudgement {
  bool found = false;                          // false: no such article
  std::optional<StoredQualityRewrite> rewrite;  // none: the stored quality is the gate's answer
};

// Reads the article in a read of its own and judges it outside any transaction, so that the
// writer stays free for the application however long the gate takes over a large page. Throws the
// database's errors.
StoredQualityJudgement judgeStoredArticleQuality(DatabaseWriter& writer, const ImportQualityGate& gate,
                                                 std::int64_t id);

// Writes the rewrites in one short write transaction, each only where its row is still as judged
// (updated_at is kept); returns the ids written. Throws the database's errors.
std::vector<std::int64_t> applyStoredQualityRewrites(DatabaseWriter& writer,
                                                     std::span<const StoredQualityRewrite> rewrites);

}  // namespace ls
