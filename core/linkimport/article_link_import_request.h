#pragma once

// One request to import a linked article, as the link-import queue stores it.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge-protocol/bridge_uuid.h"
#include "core/records/json_coding.h"
#include "core/records/raw_value.h"
#include "core/time/timestamp.h"

namespace ls {

// What put the link into the queue: the user ("manual") or prefetching the links of an article
// just imported ("prefetch"). Unknown stored texts read as manual.
enum class ArticleLinkImportTrigger { manual, prefetch };
// How urgent the request is; informational, the queue serves its entries first in, first out.
// Unknown stored texts read as normal.
enum class ArticleLinkImportPriority { low, normal, high };

std::string_view toRaw(ArticleLinkImportTrigger value);
std::string_view toRaw(ArticleLinkImportPriority value);
template <> std::optional<ArticleLinkImportTrigger> fromRaw<ArticleLinkImportTrigger>(std::string_view raw);
template <> std::optional<ArticleLinkImportPriority> fromRaw<ArticleLinkImportPriority>(std::string_view raw);
template <> ArticleLinkImportTrigger fromRawOrDefault<ArticleLinkImportTrigger>(std::string_view raw);
template <> ArticleLinkImportPriority fromRawOrDefault<ArticleLinkImportPriority>(std::string_view raw);

struct ArticleLinkImportRequest {
  BridgeUuid id;
  Timestamp requestedAt;
  std::string rawUrl;               // the href as written, trimmed
  std::string targetUrl;            // resolved against the referring page
  std::string normalizedTargetUrl;  // normalizeImportUrlForDedup(targetUrl)
  std::optional<std::int64_t> referrerArticleId;
  std::string referrerSourceUrl;
  std::string anchorText;           // at most 240 characters
  std::string surroundingSentence;  // at most 500 characters
  ArticleLinkImportTrigger trigger = ArticleLinkImportTrigger::manual;
  ArticleLinkImportPriority priority = ArticleLinkImportPriority::normal;

  friend bool operator==(const ArticleLinkImportRequest&, const ArticleLinkImportRequest&) = default;
};

// Keyed by the field names; the id as upper-case UUID text, the time in the stored ISO 8601 form,
// an absent referrer article id left out. Decoding throws JsonError on a missing or mistyped field.
void to_json(Json& json, const ArticleLinkImportRequest& request);
void from_json(const Json& json, ArticleLinkImportRequest& request);

}  // namespace ls
