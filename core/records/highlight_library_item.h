#pragma once

// A row of the highlight library: a highlight joined with its article and its latest export.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/highlight.h"

namespace ls {

struct HighlightLibraryItem {
  Highlight highlight;
  std::string articleTitle;
  std::string articleSourceUrl;
  std::string articleTopic;
  // created_at and file_path of the highlight's latest export row, when it has one.
  std::optional<Timestamp> exportedAt;
  std::optional<std::string> exportedFilePath;

  std::int64_t id() const { return highlight.id; }

  friend bool operator==(const HighlightLibraryItem&, const HighlightLibraryItem&) = default;
};

// Keys are the field names, the highlight as a nested object; absent optionals are left out.
void to_json(Json& json, const HighlightLibraryItem& value);
void from_json(const Json& json, HighlightLibraryItem& value);

}  // namespace ls
