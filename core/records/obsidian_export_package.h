#pragma once

// Everything one export of an article into the vault renders. Never stored: its export leaves
// an export row and updates the article's knowledge-base entry. Title and topic come from
// outside input; whoever turns them into file or folder names must make them safe first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/ai_conversation.h"
#include "core/records/highlight.h"
#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct ObsidianExportPackage {
  // A new UUID text, made when the package is assembled.
  std::string packageId;
  std::int64_t articleId = 0;
  std::string title;
  std::string sourceUrl;
  std::string topic;
  std::vector<std::string> tags;
  std::string articleSummary;
  std::string articleUsage;
  // Markdown safe to write as it is: the converter's, or the article's text escaped.
  std::string articleBody;
  std::string noteBody;
  std::vector<Highlight> highlights;
  std::optional<AiConversation> aiConversation;
  std::vector<std::string> relatedTopics;
  // When the package was assembled; also the created_at of its export row.
  Timestamp createdAt{};

  friend bool operator==(const ObsidianExportPackage&, const ObsidianExportPackage&) = default;
};

// Keys are the field names; an absent aiConversation is left out.
void to_json(Json& json, const ObsidianExportPackage& value);
void from_json(const Json& json, ObsidianExportPackage& value);

}  // namespace ls
