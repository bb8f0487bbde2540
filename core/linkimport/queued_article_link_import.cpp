/*
 * Converts link-import queue entries and their statuses to and from JSON. Both directions of the
 * status go through one table, so the spelling written and the spelling accepted cannot drift
 * apart.
 */
#include "core/linkimport/queued_article_link_import.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// These strings are the stored spelling. Renaming one makes entries written earlier undecodable,
// since an unknown status is an error.
constexpr RawValues<LinkImportQueueStatus, 4> kStatuses{{{
    {LinkImportQueueStatus::queued, "queued"},
    {LinkImportQueueStatus::importing, "importing"},
    {LinkImportQueueStatus::imported, "imported"},
    {LinkImportQueueStatus::failed, "failed"},
}}};

}  // namespace

std::string_view toRaw(LinkImportQueueStatus value) { return kStatuses.toRaw(value); }

template <>
std::optional<LinkImportQueueStatus> fromRaw<LinkImportQueueStatus>(std::string_view raw) {
  return kStatuses.fromRaw(raw);
}

void to_json(Json& json, const QueuedArticleLinkImport& entry) {
  // Starting from a fresh object matters because absent optionals write no key: an articleId left
  // in a reused value would otherwise survive.
  json = Json::object();
  json["request"] = entry.request;
  json["status"] = toRaw(entry.status);
  json_fields::writeOptional(json, "articleId", entry.articleId);
  json_fields::writeOptional(json, "failureReason", entry.failureReason);
  json["updatedAt"] = timestampToJson(entry.updatedAt);
  json["attemptCount"] = entry.attemptCount;
}

void from_json(const Json& json, QueuedArticleLinkImport& entry) {
  using namespace json_fields;
  // Checked first, so the field reads below can rely on having an object.
  requireObject(json, "queued link import");
  entry.request = required(json, "request").get<ArticleLinkImportRequest>();
  entry.status = readEnum<LinkImportQueueStatus>(json, "status");
  entry.articleId = readOptionalInt64(json, "articleId");
  entry.failureReason = readOptionalString(json, "failureReason");
  entry.updatedAt = readTime(json, "updatedAt");
  entry.attemptCount = readInt64(json, "attemptCount");
}

}  // namespace ls
