/*
 * Codes a reading session as JSON and reads it back, keeping the difference between an open and an
 * ended session through the optional end time.
 */
#include "core/records/reading_session.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const ReadingSession& value) {
  json = Json::object();
  json["id"] = value.id;
  json["articleId"] = value.articleId;
  json["startedAt"] = timestampToJson(value.startedAt);
  json_fields::writeOptionalTime(json, "endedAt", value.endedAt);
  json["currentPage"] = value.currentPage;
  json["pagesRead"] = value.pagesRead;
  json["completedMinimumLoop"] = value.completedMinimumLoop;
}

void from_json(const Json& json, ReadingSession& value) {
  using namespace json_fields;
  requireObject(json, "reading session");
  ReadingSession out;
  out.id = readInt64(json, "id");
  out.articleId = readInt64(json, "articleId");
  out.startedAt = readTime(json, "startedAt");
  // No key or a null means the session is still open; a present value of the wrong type throws
  // instead of passing as open.
  out.endedAt = readOptionalTime(json, "endedAt");
  out.currentPage = readInt64(json, "currentPage");
  out.pagesRead = readInt64(json, "pagesRead");
  out.completedMinimumLoop = readBool(json, "completedMinimumLoop");
  // Reached only when every field was valid, so the caller never sees a half-read session.
  value = out;
}

}  // namespace ls
