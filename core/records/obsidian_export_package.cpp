/*
 * Codes an assembled export package as one JSON object and reads it back. Plain fields go through
 * the shared strict readers, while highlights and the conversation are handed to the JSON coding
 * of their own types. The result is built in a local package and moved out once every field has
 * been read.
 */
#include "core/records/obsidian_export_package.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const ObsidianExportPackage& value) {
  json = Json::object();
  json["packageId"] = value.packageId;
  json["articleId"] = value.articleId;
  json["title"] = value.title;
  json["sourceUrl"] = value.sourceUrl;
  json["topic"] = value.topic;
  json["tags"] = value.tags;
  json["articleSummary"] = value.articleSummary;
  json["articleUsage"] = value.articleUsage;
  json["articleBody"] = value.articleBody;
  json["noteBody"] = value.noteBody;
  json["highlights"] = value.highlights;
  json_fields::writeOptional(json, "aiConversation", value.aiConversation);
  json["relatedTopics"] = value.relatedTopics;
  json["createdAt"] = timestampToJson(value.createdAt);
}

void from_json(const Json& json, ObsidianExportPackage& value) {
  using namespace json_fields;
  requireObject(json, "export package");
  ObsidianExportPackage out;
  out.packageId = readString(json, "packageId");
  out.articleId = readInt64(json, "articleId");
  out.title = readString(json, "title");
  out.sourceUrl = readString(json, "sourceUrl");
  out.topic = readString(json, "topic");
  out.tags = readStringList(json, "tags");
  out.articleSummary = readString(json, "articleSummary");
  out.articleUsage = readString(json, "articleUsage");
  out.articleBody = readString(json, "articleBody");
  out.noteBody = readString(json, "noteBody");
  // An empty array is fine, but a missing key throws. Each element is converted by Highlight's own
  // reader, so one bad element fails the whole package.
  out.highlights = readList<Highlight>(json, "highlights");
  // present gives a null pointer for both a missing key and a JSON null, and the optional then
  // stays empty.
  if (const Json* conversation = present(json, "aiConversation")) out.aiConversation = conversation->get<AiConversation>();
  out.relatedTopics = readStringList(json, "relatedTopics");
  out.createdAt = readTime(json, "createdAt");
  value = std::move(out);
}

}  // namespace ls
