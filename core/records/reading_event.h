#pragma once

// A progress checkpoint or an idle gap recorded within a reading session.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"
#include "core/time/timestamp.h"

namespace ls {

// Stored in reading_events.type; an unknown text reads as `progress`. Only progress and idle
// are recorded; the others are valid stored values.
enum class ReadingEventType { progress, focusLost, idle, escapeSwitch, manualCheckpoint };

std::string_view toRaw(ReadingEventType value);
template <> std::optional<ReadingEventType> fromRaw<ReadingEventType>(std::string_view raw);
template <> ReadingEventType fromRawOrDefault<ReadingEventType>(std::string_view raw);
template <> std::span<const ReadingEventType> allCases<ReadingEventType>();

struct ReadingEvent {
  std::int64_t id = 0;
  std::int64_t sessionId = 0;
  std::int64_t articleId = 0;
  ReadingEventType type = ReadingEventType::progress;
  Timestamp occurredAt{};
  // The idle gap for idle, 0 for progress.
  std::int64_t durationSeconds = 0;

  friend bool operator==(const ReadingEvent&, const ReadingEvent&) = default;
};

void to_json(Json& json, ReadingEventType value);
void from_json(const Json& json, ReadingEventType& value);
// Keys are the field names, all required.
void to_json(Json& json, const ReadingEvent& value);
void from_json(const Json& json, ReadingEvent& value);

}  // namespace ls
