#pragma once

// One reading of one article: open while endedAt is absent.

#include <cstdint>
#include <optional>

#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct ReadingSession {
  std::int64_t id = 0;
  std::int64_t articleId = 0;
  Timestamp startedAt{};
  std::optional<Timestamp> endedAt;
  std::int64_t currentPage = 1;
  std::int64_t pagesRead = 0;
  // The article was completed within this session.
  bool completedMinimumLoop = false;

  friend bool operator==(const ReadingSession&, const ReadingSession&) = default;
};

// Keys are the field names; an absent endedAt is left out.
void to_json(Json& json, const ReadingSession& value);
void from_json(const Json& json, ReadingSession& value);

}  // namespace ls
