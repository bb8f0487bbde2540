/*
 * Translates chunk kinds to and from their raw names, and whole chunks to and from JSON. The table
 * kKinds is the single source for both directions and for the list of cases, so a new kind is
 * added there. The chunk's JSON functions use the kind's name rather than its number.
 */
#include "core/knowledge/knowledge_chunk.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/records/raw_table.h"

namespace ls {
namespace {

// The 5 is the number of rows and must grow with them. The names end up in written JSON, so
// changing one makes earlier data with the old name unrecognised.
constexpr RawValues<KnowledgeChunkKind, 5> kKinds{{{
    {KnowledgeChunkKind::articleSummary, "article_summary"},
    {KnowledgeChunkKind::articleBody, "article_body"},
    {KnowledgeChunkKind::highlight, "highlight"},
    {KnowledgeChunkKind::note, "note"},
    {KnowledgeChunkKind::aiQA, "ai_qa"},
}}};
// Has static storage, so the span returned by allCases stays valid after the call.
constexpr auto kKindCases = casesOf(kKinds);

}  // namespace

std::string_view toRaw(KnowledgeChunkKind value) { return kKinds.toRaw(value); }
template <> std::optional<KnowledgeChunkKind> fromRaw<KnowledgeChunkKind>(std::string_view raw) {
  return kKinds.fromRaw(raw);
}
// Unlike fromRaw, which gives nothing for an unknown name, this settles on highlight: "note" gives
// note, "quote" gives highlight.
template <> KnowledgeChunkKind fromRawOrDefault<KnowledgeChunkKind>(std::string_view raw) {
  return kKinds.fromRaw(raw, KnowledgeChunkKind::highlight);
}
template <> std::span<const KnowledgeChunkKind> allCases<KnowledgeChunkKind>() { return kKindCases; }

void to_json(Json& json, KnowledgeChunkKind value) { raw_table::encode(json, value); }
void from_json(const Json& json, KnowledgeChunkKind& value) { raw_table::decode(json, value); }

void to_json(Json& json, const KnowledgeChunk& value) {
  using json_fields::writeOptional;
  json = Json::object();
  json["id"] = value.id;
  json["articleId"] = value.articleId;
  json["kind"] = value.kind;
  json["content"] = value.content;
  json["sourceUrl"] = value.sourceUrl;
  writeOptional(json, "highlightId", value.highlightId);
  writeOptional(json, "messageIndex", value.messageIndex);
  json["stableKey"] = value.stableKey;
  json["sourceCreatedAt"] = timestampToJson(value.sourceCreatedAt);
  json["ingestedAt"] = timestampToJson(value.ingestedAt);
}

void from_json(const Json& json, KnowledgeChunk& value) {
  using namespace json_fields;
  requireObject(json, "knowledge chunk");
  // Filled separately and moved into place at the end, so a field that fails to read by throwing
  // leaves the caller's chunk unchanged.
  KnowledgeChunk out;
  out.id = readInt64(json, "id");
  out.articleId = readInt64(json, "articleId");
  out.kind = readEnum<KnowledgeChunkKind>(json, "kind");
  out.content = readString(json, "content");
  out.sourceUrl = readString(json, "sourceUrl");
  out.highlightId = readOptionalInt64(json, "highlightId");
  out.messageIndex = readOptionalInt64(json, "messageIndex");
  out.stableKey = readString(json, "stableKey");
  out.sourceCreatedAt = readTime(json, "sourceCreatedAt");
  out.ingestedAt = readTime(json, "ingestedAt");
  value = std::move(out);
}

}  // namespace ls
