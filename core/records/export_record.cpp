/*
 * Converts an export record to and from JSON, where an unset reference is an absent key and reads
 * back as an empty optional.
 */
#include "core/records/export_record.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const ExportRecord& value) {
  using json_fields::writeOptional;
  json = Json::object();
  json["id"] = value.id;
  writeOptional(json, "highlightId", value.highlightId);
  writeOptional(json, "articleId", value.articleId);
  writeOptional(json, "packageId", value.packageId);
  json["filePath"] = value.filePath;
  json["createdAt"] = timestampToJson(value.createdAt);
}

void from_json(const Json& json, ExportRecord& value) {
  using namespace json_fields;
  requireObject(json, "export record");
  // Filled apart from `value`, which stays unchanged if any field fails.
  ExportRecord out;
  out.id = readInt64(json, "id");
  // A null reads like a missing key, but a wrongly typed id still fails the record.
  out.highlightId = readOptionalInt64(json, "highlightId");
  out.articleId = readOptionalInt64(json, "articleId");
  out.packageId = readOptionalString(json, "packageId");
  out.filePath = readString(json, "filePath");
  out.createdAt = readTime(json, "createdAt");
  value = std::move(out);
}

}  // namespace ls
