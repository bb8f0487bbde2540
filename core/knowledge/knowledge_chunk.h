#pragma once

// One searchable piece of what is stored about an article: its summary, its body, one highlight,
// its note or one question-and-answer exchange with the AI. The stable key names the source item
// ("article:<id>:summary", ":body", ":highlight:<id>", ":note", ":ai:<index>"), so that writing
// the item again replaces its chunk instead of adding one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"
#include "core/time/timestamp.h"

namespace ls {

enum class KnowledgeChunkKind { articleSummary, articleBody, highlight, note, aiQA };

std::string_view toRaw(KnowledgeChunkKind value);
template <> std::optional<KnowledgeChunkKind> fromRaw<KnowledgeChunkKind>(std::string_view raw);
// Rows are read leniently: an unknown kind text reads as `highlight`.
template <> KnowledgeChunkKind fromRawOrDefault<KnowledgeChunkKind>(std::string_view raw);
template <> std::span<const KnowledgeChunkKind> allCases<KnowledgeChunkKind>();

struct KnowledgeChunk {
  std::int64_t id = 0;
  std::int64_t articleId = 0;
  KnowledgeChunkKind kind = KnowledgeChunkKind::articleSummary;
  std::string content;
  // Empty when the article has none.
  std::string sourceUrl;
  std::optional<std::int64_t> highlightId;
  // Position of the exchange's question in the article's AI conversation.
  std::optional<std::int64_t> messageIndex;
  std::string stableKey;
  Timestamp sourceCreatedAt{};
  Timestamp ingestedAt{};

  friend bool operator==(const KnowledgeChunk&, const KnowledgeChunk&) = default;
};

void to_json(Json& json, KnowledgeChunkKind value);
// An unknown kind text is a decoding error.
void from_json(const Json& json, KnowledgeChunkKind& value);
// Keys are the field names; absent highlightId and messageIndex are left out and may be missing;
// dates in the stored timestamp form.
void to_json(Json& json, const KnowledgeChunk& value);
void from_json(const Json& json, KnowledgeChunk& value);

}  // namespace ls
