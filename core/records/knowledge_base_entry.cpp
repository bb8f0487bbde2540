/*
 * Turns an article's export status into its raw text and back, and codes the whole entry as a JSON
 * object. One table holds the status texts, and both the raw-value functions and the JSON coding
 * of the status draw on it. Reading fills a local entry field by field and assigns it to the
 * caller's object as the last step, so a field that throws leaves that object as it was.
 */
#include "core/records/knowledge_base_entry.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/records/raw_table.h"

namespace ls {
namespace {

// These texts are the coded form itself: rename one and data already written with the old text no
// longer matches in fromRaw. A new status needs its row here and a larger count.
constexpr RawValues<KnowledgeBaseExportStatus, 3> kStatus{{{
    {KnowledgeBaseExportStatus::notExported, "not_exported"},
    {KnowledgeBaseExportStatus::draft, "draft"},
    {KnowledgeBaseExportStatus::exported, "exported"},
}}};
constexpr auto kStatusCases = casesOf(kStatus);

}  // namespace

std::string_view toRaw(KnowledgeBaseExportStatus value) { return kStatus.toRaw(value); }
template <> std::optional<KnowledgeBaseExportStatus> fromRaw<KnowledgeBaseExportStatus>(std::string_view raw) {
  return kStatus.fromRaw(raw);
}
// Lenient where from_json is strict: "archived" gives notExported here, but makes the JSON reader
// throw.
template <> KnowledgeBaseExportStatus fromRawOrDefault<KnowledgeBaseExportStatus>(std::string_view raw) {
  return kStatus.fromRaw(raw, KnowledgeBaseExportStatus::notExported);
}
template <> std::span<const KnowledgeBaseExportStatus> allCases<KnowledgeBaseExportStatus>() { return kStatusCases; }

void to_json(Json& json, KnowledgeBaseExportStatus value) { raw_table::encode(json, value); }
// A bare status has no field name, so a failure here names the key "value"; the entry reader goes
// through readEnum and names "exportStatus" instead.
void from_json(const Json& json, KnowledgeBaseExportStatus& value) { raw_table::decode(json, value); }

void to_json(Json& json, const KnowledgeBaseEntry& value) {
  json = Json::object();
  json["articleId"] = value.articleId;
  json["exportStatus"] = value.exportStatus;
  json_fields::writeOptionalTime(json, "lastExportedAt", value.lastExportedAt);
  json_fields::writeOptional(json, "lastExportPackageId", value.lastExportPackageId);
  json["suggestedTopic"] = value.suggestedTopic;
  json["suggestedTags"] = value.suggestedTags;
  json["suggestedUsage"] = value.suggestedUsage;
  json["articleSummary"] = value.articleSummary;
  json["relatedTopics"] = value.relatedTopics;
  json["updatedAt"] = timestampToJson(value.updatedAt);
}

void from_json(const Json& json, KnowledgeBaseEntry& value) {
  using namespace json_fields;
  requireObject(json, "knowledge-base entry");
  KnowledgeBaseEntry out;
  out.articleId = readInt64(json, "articleId");
  out.exportStatus = readEnum<KnowledgeBaseExportStatus>(json, "exportStatus");
  // A missing key and an explicit null both give an empty optional, which matches the writer
  // leaving the key out.
  out.lastExportedAt = readOptionalTime(json, "lastExportedAt");
  out.lastExportPackageId = readOptionalString(json, "lastExportPackageId");
  out.suggestedTopic = readString(json, "suggestedTopic");
  out.suggestedTags = readStringList(json, "suggestedTags");
  out.suggestedUsage = readString(json, "suggestedUsage");
  out.articleSummary = readString(json, "articleSummary");
  out.relatedTopics = readStringList(json, "relatedTopics");
  out.updatedAt = readTime(json, "updatedAt");
  value = std::move(out);
}

}  // namespace ls
