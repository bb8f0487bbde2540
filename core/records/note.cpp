/*
 * Codes a note as a flat JSON object and reads it back strictly, with a missing or null field
 * throwing.
 */
#include "core/records/note.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const Note& value) {
  json = Json::object();
  json["articleId"] = value.articleId;
  json["body"] = value.body;
  json["updatedAt"] = timestampToJson(value.updatedAt);
}

void from_json(const Json& json, Note& value) {
  using namespace json_fields;
  requireObject(json, "note");
  Note out;
  out.articleId = readInt64(json, "articleId");
  out.body = readString(json, "body");
  out.updatedAt = readTime(json, "updatedAt");
  // Assigned last, so a throw above leaves the caller's note unchanged.
  value = std::move(out);
}

}  // namespace ls
