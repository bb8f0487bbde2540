/*
 * Turns import requests and their two enums into stored JSON and back. One table per enum serves
 * both directions, so writing and reading cannot drift apart. Decoding is strict about the id and
 * the presence of fields, but lenient about enum texts it does not know.
 */
#include "core/linkimport/article_link_import_request.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// These texts are stored. After renaming one, entries written earlier would no longer match it and
// would read as the default.
constexpr RawValues<ArticleLinkImportTrigger, 2> kTriggers{{{
    {ArticleLinkImportTrigger::manual, "manual"},
    {ArticleLinkImportTrigger::prefetch, "prefetch"},
}}};

constexpr RawValues<ArticleLinkImportPriority, 3> kPriorities{{{
    {ArticleLinkImportPriority::low, "low"},
    {ArticleLinkImportPriority::normal, "normal"},
    {ArticleLinkImportPriority::high, "high"},
}}};

}  // namespace

std::string_view toRaw(ArticleLinkImportTrigger value) { return kTriggers.toRaw(value); }
std::string_view toRaw(ArticleLinkImportPriority value) { return kPriorities.toRaw(value); }

template <>
std::optional<ArticleLinkImportTrigger> fromRaw<ArticleLinkImportTrigger>(std::string_view raw) {
  return kTriggers.fromRaw(raw);
}
template <>
std::optional<ArticleLinkImportPriority> fromRaw<ArticleLinkImportPriority>(std::string_view raw) {
  return kPriorities.fromRaw(raw);
}
template <>
ArticleLinkImportTrigger fromRawOrDefault<ArticleLinkImportTrigger>(std::string_view raw) {
  return kTriggers.fromRaw(raw, ArticleLinkImportTrigger::manual);
}
template <>
ArticleLinkImportPriority fromRawOrDefault<ArticleLinkImportPriority>(std::string_view raw) {
  // A stored "urgent" matches no row and becomes normal, so one unknown word does not cost the
  // whole request.
  return kPriorities.fromRaw(raw, ArticleLinkImportPriority::normal);
}

void to_json(Json& json, const ArticleLinkImportRequest& request) {
  // Starting from an empty object drops whatever the target held, so an old referrerArticleId
  // cannot survive when the request has none.
  json = Json::object();
  json["id"] = request.id.toString();
  json["requestedAt"] = timestampToJson(request.requestedAt);
  json["rawUrl"] = request.rawUrl;
  json["targetUrl"] = request.targetUrl;
  json["normalizedTargetUrl"] = request.normalizedTargetUrl;
  json_fields::writeOptional(json, "referrerArticleId", request.referrerArticleId);
  json["referrerSourceUrl"] = request.referrerSourceUrl;
  json["anchorText"] = request.anchorText;
  json["surroundingSentence"] = request.surroundingSentence;
  json["trigger"] = toRaw(request.trigger);
  json["priority"] = toRaw(request.priority);
}

void from_json(const Json& json, ArticleLinkImportRequest& request) {
  using namespace json_fields;
  requireObject(json, "link import request");
  auto id = BridgeUuid::parse(readString(json, "id"));
  // fail throws, so the dereference below is reached only with a parsed id.
  if (!id) fail("id", "is not a UUID");
  // Fields are assigned as they are read. If a later one throws, the request is left partly filled
  // and should be discarded.
  request.id = *id;
  request.requestedAt = readTime(json, "requestedAt");
  request.rawUrl = readString(json, "rawUrl");
  request.targetUrl = readString(json, "targetUrl");
  // Taken as stored, not worked out again from targetUrl.
  request.normalizedTargetUrl = readString(json, "normalizedTargetUrl");
  request.referrerArticleId = readOptionalInt64(json, "referrerArticleId");
  request.referrerSourceUrl = readString(json, "referrerSourceUrl");
  request.anchorText = readString(json, "anchorText");
  request.surroundingSentence = readString(json, "surroundingSentence");
  // The key must still be present and hold a string; only an unknown text falls back to the
  // default.
  request.trigger = fromRawOrDefault<ArticleLinkImportTrigger>(readString(json, "trigger"));
  request.priority = fromRawOrDefault<ArticleLinkImportPriority>(readString(json, "priority"));
}

}  // namespace ls
