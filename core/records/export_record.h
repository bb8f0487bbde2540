#pragma once

// One row of the exports table: either a highlight export (highlightId set) or an article
// package export (articleId and packageId set). Deleting the highlight or article clears the
// reference and keeps the path.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct ExportRecord {
  std::int64_t id = 0;
  std::optional<std::int64_t> highlightId;
  std::optional<std::int64_t> articleId;
  std::optional<std::string> packageId;
  // The Markdown file written into the vault.
  std::string filePath;
  Timestamp createdAt{};

  friend bool operator==(const ExportRecord&, const ExportRecord&) = default;
};

// Keys are the field names; absent optionals are left out.
void to_json(Json& json, const ExportRecord& value);
void from_json(const Json& json, ExportRecord& value);

}  // namespace ls
