/*
 * Ties the four enumerations to their raw texts through constant tables, and converts whole
 * articles to and from JSON. The text functions, case lists and warning column all draw on these
 * tables, so one row settles a value's spelling everywhere. Reading comes in two strengths: column
 * texts fall back to a default or are dropped, while JSON decoding fails on a text it does not
 * know. Both directions of the article conversion use the same keys and have to change together.
 */
#include "core/records/article.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/records/raw_table.h"

namespace ls {
namespace {

// Rows already stored hold these texts. If "pdf" were respelled here, existing PDF articles would
// read as `text`, the default for an unknown text.
constexpr RawValues<ArticleKind, 2> kKind{{{
    {ArticleKind::pdf, "pdf"},
    {ArticleKind::text, "text"},
}}};

// A respelled "needs_review" would make stored rows that hold it read as `ok`.
constexpr RawValues<ImportQualityStatus, 2> kQuality{{{
    {ImportQualityStatus::ok, "ok"},
    {ImportQualityStatus::needsReview, "needs_review"},
}}};

// Rows keep the declaration order of the enumeration. A new warning needs a row and a higher
// count; a respelled one vanishes from lists already stored, because decodeImportWarnings() drops
// texts it cannot find.
constexpr RawValues<ImportWarning, 13> kWarning{{{
    {ImportWarning::shortText, "short_text"},
    {ImportWarning::shortReadableContent, "short_readable_content"},
    {ImportWarning::emptyDomText, "empty_dom_text"},
    {ImportWarning::appShell, "app_shell"},
    {ImportWarning::fallbackUrlFetch, "fallback_url_fetch"},
    {ImportWarning::fetchFailed, "fetch_failed"},
    {ImportWarning::badTitle, "bad_title"},
    {ImportWarning::authWall, "auth_wall"},
    {ImportWarning::extractorFailed, "extractor_failed"},
    {ImportWarning::truncatedPreview, "truncated_preview"},
    {ImportWarning::missingImages, "missing_images"},
    {ImportWarning::partialVirtualDocument, "partial_virtual_document"},
    {ImportWarning::emptyReaderSurface, "empty_reader_surface"},
}}};

constexpr RawValues<ReadingStatus, 3> kReading{{{
    {ReadingStatus::new_, "new"},
    {ReadingStatus::started, "started"},
    {ReadingStatus::closedLoop, "closed_loop"},
}}};

// allCases() returns spans, which own nothing, so the lists they point to live at namespace scope
// and outlast every call.
constexpr auto kKindCases = casesOf(kKind);
constexpr auto kQualityCases = casesOf(kQuality);
constexpr auto kWarningCases = casesOf(kWarning);
constexpr auto kReadingCases = casesOf(kReading);

}  // namespace

std::string_view toRaw(ArticleKind value) { return kKind.toRaw(value); }
std::string_view toRaw(ImportQualityStatus value) { return kQuality.toRaw(value); }
std::string_view toRaw(ImportWarning value) { return kWarning.toRaw(value); }
std::string_view toRaw(ReadingStatus value) { return kReading.toRaw(value); }

template <> std::optional<ArticleKind> fromRaw<ArticleKind>(std::string_view raw) { return kKind.fromRaw(raw); }
template <> std::optional<ImportQualityStatus> fromRaw<ImportQualityStatus>(std::string_view raw) {
  return kQuality.fromRaw(raw);
}
template <> std::optional<ImportWarning> fromRaw<ImportWarning>(std::string_view raw) { return kWarning.fromRaw(raw); }
template <> std::optional<ReadingStatus> fromRaw<ReadingStatus>(std::string_view raw) { return kReading.fromRaw(raw); }

// Unlike fromRaw(), which gives nothing for an unknown text, this form has to pick a value: "pdf"
// gives `pdf`, while "epub" or an empty text gives `text`.
template <> ArticleKind fromRawOrDefault<ArticleKind>(std::string_view raw) {
  return kKind.fromRaw(raw, ArticleKind::text);
}
template <> ImportQualityStatus fromRawOrDefault<ImportQualityStatus>(std::string_view raw) {
  return kQuality.fromRaw(raw, ImportQualityStatus::ok);
}
template <> ReadingStatus fromRawOrDefault<ReadingStatus>(std::string_view raw) {
  return kReading.fromRaw(raw, ReadingStatus::new_);
}

template <> std::span<const ArticleKind> allCases<ArticleKind>() { return kKindCases; }
template <> std::span<const ImportQualityStatus> allCases<ImportQualityStatus>() { return kQualityCases; }
template <> std::span<const ImportWarning> allCases<ImportWarning>() { return kWarningCases; }
template <> std::span<const ReadingStatus> allCases<ReadingStatus>() { return kReadingCases; }

// Names the exceptions rather than the blocking cases, so a warning added to the enumeration
// blocks until it is listed here. With fallbackUrlFetch and badTitle on one import, badTitle alone
// is enough to block.
bool isBlocking(ImportWarning warning) {
  return warning != ImportWarning::shortReadableContent && warning != ImportWarning::fallbackUrlFetch;
}

std::string encodeImportWarnings(const std::vector<ImportWarning>& warnings) {
  std::vector<std::string> raws;
  raws.reserve(warnings.size());
  // Neither sorts nor removes duplicates, so the canonical order is up to the caller:
  // missingImages before shortText gives ["missing_images","short_text"], a different column text
  // from the same two warnings the other way round.
  for (ImportWarning warning : warnings) raws.emplace_back(toRaw(warning));
  return encodeStringList(raws);
}

std::vector<ImportWarning> decodeImportWarnings(std::string_view text) {
  std::vector<ImportWarning> out;
  // Two filters apply: a malformed list arrives here already empty, and an unknown element fails
  // the lookup and is skipped. ["bad_title","other","bad_title"] gives badTitle twice; encoding
  // that result again loses "other" for good.
  for (const std::string& raw : decodeStringListOrEmpty(text))
    if (auto warning = fromRaw<ImportWarning>(raw)) out.push_back(*warning);
  return out;
}

// The JSON library finds these overloads by argument type, also for list elements. Without them it
// would code an enumeration as its integer, which changes whenever enumerators are reordered.
void to_json(Json& json, ArticleKind value) { raw_table::encode(json, value); }
void from_json(const Json& json, ArticleKind& value) { raw_table::decode(json, value); }
void to_json(Json& json, ImportQualityStatus value) { raw_table::encode(json, value); }
void from_json(const Json& json, ImportQualityStatus& value) { raw_table::decode(json, value); }
void to_json(Json& json, ImportWarning value) { raw_table::encode(json, value); }
void from_json(const Json& json, ImportWarning& value) { raw_table::decode(json, value); }
void to_json(Json& json, ReadingStatus value) { raw_table::encode(json, value); }
void from_json(const Json& json, ReadingStatus& value) { raw_table::decode(json, value); }

void to_json(Json& json, const Article& a) {
  using json_fields::writeOptionalTime;
  json = Json::object();
  json["id"] = a.id;
  json["title"] = a.title;
  json["kind"] = a.kind;
  json["sourceUrl"] = a.sourceUrl;
  json["content"] = a.content;
  json["contentHtml"] = a.contentHtml;
  json["filePath"] = a.filePath;
  json["characterCount"] = a.characterCount;
  json["wordCount"] = a.wordCount;
  json["pageCount"] = a.pageCount;
  json["createdAt"] = timestampToJson(a.createdAt);
  json["updatedAt"] = timestampToJson(a.updatedAt);
  json["qualityStatus"] = a.qualityStatus;
  // Becomes a JSON array of raw texts, not the single string that encodeImportWarnings() makes for
  // the column.
  json["importWarnings"] = a.importWarnings;
  json["contentLength"] = a.contentLength;
  json["htmlLength"] = a.htmlLength;
  writeOptionalTime(json, "lastImportedAt", a.lastImportedAt);
  writeOptionalTime(json, "completedAt", a.completedAt);
  writeOptionalTime(json, "archivedAt", a.archivedAt);
  json["tags"] = a.tags;
  json["topic"] = a.topic;
  json["relevanceScore"] = a.relevanceScore;
  json["relevanceReason"] = a.relevanceReason;
  writeOptionalTime(json, "publishedAt", a.publishedAt);
  json["author"] = a.author;
  json["translatedTitle"] = a.translatedTitle;
  json["translatedContent"] = a.translatedContent;
  json["sourceLanguage"] = a.sourceLanguage;
  json["valueScore"] = a.valueScore;
  json["timelinessBonus"] = a.timelinessBonus;
  json["timelinessClass"] = a.timelinessClass;
  json["scoreReason"] = a.scoreReason;
  json["highlightCount"] = a.highlightCount;
  json["readingStatus"] = a.readingStatus;
}

void from_json(const Json& json, Article& a) {
  using namespace json_fields;
  requireObject(json, "article");
  // Fields are gathered in a local article and moved over at the end, so when a reader throws
  // halfway the caller's article keeps its old contents.
  Article out;
  out.id = readInt64(json, "id");
  out.title = readString(json, "title");
  out.kind = readEnum<ArticleKind>(json, "kind");
  out.sourceUrl = readString(json, "sourceUrl");
  out.content = readString(json, "content");
  out.contentHtml = readString(json, "contentHtml");
  out.filePath = readString(json, "filePath");
  out.characterCount = readInt64(json, "characterCount");
  out.wordCount = readInt64(json, "wordCount");
  out.pageCount = readInt64(json, "pageCount");
  out.createdAt = readTime(json, "createdAt");
  out.updatedAt = readTime(json, "updatedAt");
  out.qualityStatus = readEnum<ImportQualityStatus>(json, "qualityStatus");
  // Stricter than the column: one unknown warning text fails the whole article here, where
  // decodeImportWarnings() would only drop it.
  out.importWarnings = readList<ImportWarning>(json, "importWarnings");
  out.contentLength = readInt64(json, "contentLength");
  out.htmlLength = readInt64(json, "htmlLength");
  out.lastImportedAt = readOptionalTime(json, "lastImportedAt");
  out.completedAt = readOptionalTime(json, "completedAt");
  out.archivedAt = readOptionalTime(json, "archivedAt");
  out.tags = readStringList(json, "tags");
  out.topic = readString(json, "topic");
  out.relevanceScore = readDouble(json, "relevanceScore");
  out.relevanceReason = readString(json, "relevanceReason");
  out.publishedAt = readOptionalTime(json, "publishedAt");
  out.author = readString(json, "author");
  out.translatedTitle = readString(json, "translatedTitle");
  out.translatedContent = readString(json, "translatedContent");
  out.sourceLanguage = readString(json, "sourceLanguage");
  out.valueScore = readDouble(json, "valueScore");
  out.timelinessBonus = readDouble(json, "timelinessBonus");
  out.timelinessClass = readString(json, "timelinessClass");
  out.scoreReason = readString(json, "scoreReason");
  // This count and the reading status are required keys although the article query derives them,
  // so JSON without them does not decode.
  out.highlightCount = readInt64(json, "highlightCount");
  out.readingStatus = readEnum<ReadingStatus>(json, "readingStatus");
  a = std::move(out);
}

}  // namespace ls
