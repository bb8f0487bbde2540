/*
 * Converts a highlight to and from JSON; the session, suggested usage and page number may be
 * missing, and the other seven keys must be present.
 */
#include "core/records/highlight.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const Highlight& value) {
  using json_fields::writeOptional;
  json = Json::object();
  json["id"] = value.id;
  json["articleId"] = value.articleId;
  writeOptional(json, "sessionId", value.sessionId);
  json["excerpt"] = value.excerpt;
  json["note"] = value.note;
  json["topic"] = value.topic;
  json["usage"] = value.usage;
  // Unset and empty differ: an unset text leaves the key out, while an empty one is written as ""
  // and reads back as an empty text, not as nothing.
  writeOptional(json, "suggestedUsage", value.suggestedUsage);
  writeOptional(json, "pageNumber", value.pageNumber);
  json["createdAt"] = timestampToJson(value.createdAt);
}

void from_json(const Json& json, Highlight& value) {
  using namespace json_fields;
  requireObject(json, "highlight");
  // Replaces `value` only after the last field has been read, so a failure leaves it untouched.
  Highlight out;
  out.id = readInt64(json, "id");
  out.articleId = readInt64(json, "articleId");
  out.sessionId = readOptionalInt64(json, "sessionId");
  out.excerpt = readString(json, "excerpt");
  out.note = readString(json, "note");
  out.topic = readString(json, "topic");
  out.usage = readString(json, "usage");
  out.suggestedUsage = readOptionalString(json, "suggestedUsage");
  out.pageNumber = readOptionalInt64(json, "pageNumber");
  out.createdAt = readTime(json, "createdAt");
  value = std::move(out);
}

}  // namespace ls
