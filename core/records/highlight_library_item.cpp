/*
 * Converts a library row to and from JSON, leaving the nested highlight to the highlight's own
 * conversion.
 */
#include "core/records/highlight_library_item.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const HighlightLibraryItem& value) {
  json = Json::object();
  json["highlight"] = value.highlight;
  json["articleTitle"] = value.articleTitle;
  json["articleSourceUrl"] = value.articleSourceUrl;
  json["articleTopic"] = value.articleTopic;
  json_fields::writeOptionalTime(json, "exportedAt", value.exportedAt);
  json_fields::writeOptional(json, "exportedFilePath", value.exportedFilePath);
}

void from_json(const Json& json, HighlightLibraryItem& value) {
  using namespace json_fields;
  requireObject(json, "highlight library item");
  HighlightLibraryItem out;
  // Runs the highlight's from_json, so a fault inside it, such as a missing excerpt, fails the
  // whole row. A null highlight counts as missing.
  out.highlight = required(json, "highlight").get<Highlight>();
  out.articleTitle = readString(json, "articleTitle");
  out.articleSourceUrl = readString(json, "articleSourceUrl");
  out.articleTopic = readString(json, "articleTopic");
  // The two export fields are read independently; one without the other is accepted.
  out.exportedAt = readOptionalTime(json, "exportedAt");
  out.exportedFilePath = readOptionalString(json, "exportedFilePath");
  value = std::move(out);
}

}  // namespace ls
