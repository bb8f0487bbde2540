#pragma once

// An article's knowledge-base bookkeeping: how far its export has come and the archive metadata
// suggested for it. At most one per article.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"
#include "core/time/timestamp.h"

namespace ls {

// Stored in knowledge_base_entries.export_status. fromRaw gives nothing for an unknown text;
// fromRawOrDefault falls back to the column's default, notExported.
enum class KnowledgeBaseExportStatus { notExported, draft, exported };

std::string_view toRaw(KnowledgeBaseExportStatus value);
template <> std::optional<KnowledgeBaseExportStatus> fromRaw<KnowledgeBaseExportStatus>(std::string_view raw);
template <> KnowledgeBaseExportStatus fromRawOrDefault<KnowledgeBaseExportStatus>(std::string_view raw);
template <> std::span<const KnowledgeBaseExportStatus> allCases<KnowledgeBaseExportStatus>();

struct KnowledgeBaseEntry {
  std::int64_t articleId = 0;
  KnowledgeBaseExportStatus exportStatus = KnowledgeBaseExportStatus::notExported;
  std::optional<Timestamp> lastExportedAt;
  std::optional<std::string> lastExportPackageId;
  std::string suggestedTopic;
  std::vector<std::string> suggestedTags;
  std::string suggestedUsage;
  std::string articleSummary;
  std::vector<std::string> relatedTopics;
  Timestamp updatedAt{};

  std::int64_t id() const { return articleId; }

  friend bool operator==(const KnowledgeBaseEntry&, const KnowledgeBaseEntry&) = default;
};

void to_json(Json& json, KnowledgeBaseExportStatus value);
void from_json(const Json& json, KnowledgeBaseExportStatus& value);
// Keys are the field names; absent optionals are left out.
void to_json(Json& json, const KnowledgeBaseEntry& value);
void from_json(const Json& json, KnowledgeBaseEntry& value);

}  // namespace ls
