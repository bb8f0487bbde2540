#pragma once

// The readable article the extractor found in a page. Plain C++, no Qt.

#include <cstdint>
#include <optional>
#include <string>

#include "core/time/timestamp.h"

namespace ls {

struct ExtractedArticle {
  // Empty when the script gave none.
  std::string title;
  // The article body as HTML, as the script produced it.
  std::string content;
  std::string textContent;
  // The length the script reports; 0 when it gave no integer.
  std::int64_t length = 0;
  std::string excerpt;
  // Absent when the script gave no text; an empty text stays empty.
  std::optional<std::string> byline;
  std::optional<std::string> siteName;
  std::optional<Timestamp> publishedAt;

  bool operator==(const ExtractedArticle&) const = default;
};

}  // namespace ls
