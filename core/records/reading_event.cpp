/*
 * Maps the event types to their raw texts and codes a reading event as JSON. The type table serves
 * the raw-value functions, and the JSON coding of the type goes through those. An event is read
 * into a local value and copied to the caller only after its last field has passed.
 */
#include "core/records/reading_event.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/records/raw_table.h"

namespace ls {
namespace {

// Matching is exact, so "focusLost" is not accepted for "focus_lost". Changing a text cuts off the
// events already written with it.
constexpr RawValues<ReadingEventType, 5> kType{{{
    {ReadingEventType::progress, "progress"},
    {ReadingEventType::focusLost, "focus_lost"},
    {ReadingEventType::idle, "idle"},
    {ReadingEventType::escapeSwitch, "escape_switch"},
    {ReadingEventType::manualCheckpoint, "manual_checkpoint"},
}}};
constexpr auto kTypeCases = casesOf(kType);

}  // namespace

std::string_view toRaw(ReadingEventType value) { return kType.toRaw(value); }
template <> std::optional<ReadingEventType> fromRaw<ReadingEventType>(std::string_view raw) {
  return kType.fromRaw(raw);
}
// For "paused" this gives progress, while fromRaw gives nothing and the JSON reader throws.
template <> ReadingEventType fromRawOrDefault<ReadingEventType>(std::string_view raw) {
  return kType.fromRaw(raw, ReadingEventType::progress);
}
template <> std::span<const ReadingEventType> allCases<ReadingEventType>() { return kTypeCases; }

void to_json(Json& json, ReadingEventType value) { raw_table::encode(json, value); }
void from_json(const Json& json, ReadingEventType& value) { raw_table::decode(json, value); }

void to_json(Json& json, const ReadingEvent& value) {
  json = Json::object();
  json["id"] = value.id;
  json["sessionId"] = value.sessionId;
  json["articleId"] = value.articleId;
  json["type"] = value.type;
  json["occurredAt"] = timestampToJson(value.occurredAt);
  json["durationSeconds"] = value.durationSeconds;
}

void from_json(const Json& json, ReadingEvent& value) {
  using namespace json_fields;
  requireObject(json, "reading event");
  ReadingEvent out;
  out.id = readInt64(json, "id");
  out.sessionId = readInt64(json, "sessionId");
  out.articleId = readInt64(json, "articleId");
  // Accepts the whole table, including the types that are not recorded at present.
  out.type = readEnum<ReadingEventType>(json, "type");
  out.occurredAt = readTime(json, "occurredAt");
  out.durationSeconds = readInt64(json, "durationSeconds");
  value = out;
}

}  // namespace ls
