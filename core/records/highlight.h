#pragma once

// An excerpt the user keeps from an article, with their own note, a topic and a usage text.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct Highlight {
  std::int64_t id = 0;
  std::int64_t articleId = 0;
  // Cleared by the schema when that session is deleted.
  std::optional<std::int64_t> sessionId;
  std::string excerpt;
  std::string note;
  std::string topic;
  std::string usage;
  // The stores never write this column and read it as the empty text.
  std::optional<std::string> suggestedUsage;
  std::optional<std::int64_t> pageNumber;
  Timestamp createdAt{};

  friend bool operator==(const Highlight&, const Highlight&) = default;
};

// Keys are the field names; absent optionals are left out.
void to_json(Json& json, const Highlight& value);
void from_json(const Json& json, Highlight& value);

}  // namespace ls
