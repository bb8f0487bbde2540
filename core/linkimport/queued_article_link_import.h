#pragma once

// The entries of the link-import queue and the answers of its enqueue.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/linkimport/article_link_import_request.h"
#include "core/linkimport/article_link_import_skip_reason.h"

namespace ls {

enum class LinkImportQueueStatus { queued, importing, imported, failed };

std::string_view toRaw(LinkImportQueueStatus value);
template <> std::optional<LinkImportQueueStatus> fromRaw<LinkImportQueueStatus>(std::string_view raw);

struct QueuedArticleLinkImport {
  ArticleLinkImportRequest request;
  LinkImportQueueStatus status = LinkImportQueueStatus::queued;
  std::optional<std::int64_t> articleId;      // set once imported
  std::optional<std::string> failureReason;   // at most 500 characters; set while failed
  Timestamp updatedAt;
  std::int64_t attemptCount = 0;

  friend bool operator==(const QueuedArticleLinkImport&, const QueuedArticleLinkImport&) = default;
};

// Keyed by the field names ("request", "status", "articleId", "failureReason", "updatedAt",
// "attemptCount"); absent optionals are left out. Decoding throws JsonError on a missing or
// mistyped field or an unknown status.
void to_json(Json& json, const QueuedArticleLinkImport& entry);
void from_json(const Json& json, QueuedArticleLinkImport& entry);

struct ArticleLinkImportSkip {
  ArticleLinkImportRequest request;
  ArticleLinkImportSkipReason reason = ArticleLinkImportSkipReason::invalidUrl;

  friend bool operator==(const ArticleLinkImportSkip&, const ArticleLinkImportSkip&) = default;
};

// queued(entry), requeued(entry) when an earlier entry for the same normalised URL was replaced,
// or skipped(skip).
class LinkImportQueueDecision {
 public:
  enum class Kind { queued, requeued, skipped };

  static LinkImportQueueDecision queued(QueuedArticleLinkImport entry) { return {Kind::queued, std::move(entry)}; }
  static LinkImportQueueDecision requeued(QueuedArticleLinkImport entry) {
    return {Kind::requeued, std::move(entry)};
  }
  static LinkImportQueueDecision skipped(ArticleLinkImportSkip skip) { return {Kind::skipped, std::move(skip)}; }

  Kind kind() const { return kind_; }
  // The entry of a queued or requeued decision; null for a skip.
  const QueuedArticleLinkImport* entry() const { return std::get_if<QueuedArticleLinkImport>(&payload_); }
  // The skip of a skipped decision; null otherwise.
  const ArticleLinkImportSkip* skip() const { return std::get_if<ArticleLinkImportSkip>(&payload_); }

  friend bool operator==(const LinkImportQueueDecision&, const LinkImportQueueDecision&) = default;

 private:
  LinkImportQueueDecision(Kind kind, std::variant<QueuedArticleLinkImport, ArticleLinkImportSkip> payload)
      : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::variant<QueuedArticleLinkImport, ArticleLinkImportSkip> payload_;
};

}  // namespace ls
