#pragma once

// The one free-form note of an article.

#include <cstdint>
#include <string>

#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct Note {
  std::int64_t articleId = 0;
  std::string body;
  Timestamp updatedAt{};

  friend bool operator==(const Note&, const Note&) = default;
};

// Keys are the field names, all required.
void to_json(Json& json, const Note& value);
void from_json(const Json& json, Note& value);

}  // namespace ls
