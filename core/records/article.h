#pragma once

// The article record and the four enumerations it carries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"
#include "core/time/timestamp.h"

namespace ls {

// Stored in articles.kind; an unknown text reads as `text`.
enum class ArticleKind { pdf, text };

// Stored in articles.quality_status; an unknown text reads as `ok`.
enum class ImportQualityStatus { ok, needsReview };

// Declaration order is the canonical order in which warnings are written. Unknown texts in a
// stored list are dropped (there is no default warning).
enum class ImportWarning {
  shortText,
  shortReadableContent,
  emptyDomText,
  appShell,
  fallbackUrlFetch,
  fetchFailed,
  badTitle,
  authWall,
  extractorFailed,
  truncatedPreview,
  missingImages,
  partialVirtualDocument,
  emptyReaderSurface,
};

// Derived by the article query, never stored; an unknown text reads as `new_` (`new` is a
// keyword, hence the underscore).
enum class ReadingStatus { new_, started, closedLoop };

std::string_view toRaw(ArticleKind value);
std::string_view toRaw(ImportQualityStatus value);
std::string_view toRaw(ImportWarning value);
std::string_view toRaw(ReadingStatus value);

template <> std::optional<ArticleKind> fromRaw<ArticleKind>(std::string_view raw);
template <> std::optional<ImportQualityStatus> fromRaw<ImportQualityStatus>(std::string_view raw);
template <> std::optional<ImportWarning> fromRaw<ImportWarning>(std::string_view raw);
template <> std::optional<ReadingStatus> fromRaw<ReadingStatus>(std::string_view raw);

template <> ArticleKind fromRawOrDefault<ArticleKind>(std::string_view raw);
template <> ImportQualityStatus fromRawOrDefault<ImportQualityStatus>(std::string_view raw);
template <> ReadingStatus fromRawOrDefault<ReadingStatus>(std::string_view raw);

template <> std::span<const ArticleKind> allCases<ArticleKind>();
template <> std::span<const ImportQualityStatus> allCases<ImportQualityStatus>();
template <> std::span<const ImportWarning> allCases<ImportWarning>();
template <> std::span<const ReadingStatus> allCases<ReadingStatus>();

// Every warning blocks except shortReadableContent and fallbackUrlFetch; one blocking warning
// makes an import needsReview.
bool isBlocking(ImportWarning warning);

// The column form of a warning list: compact JSON of raw values in the given order, for example
// ["short_text","missing_images"]. Writers must all use this, because one repair compares the
// column as text.
std::string encodeImportWarnings(const std::vector<ImportWarning>& warnings);
// Lenient read of the column: known raw values in order with duplicates kept, unknown texts
// dropped, and anything that is not a JSON array of strings read as no warnings.
std::vector<ImportWarning> decodeImportWarnings(std::string_view text);

struct Article {
  std::int64_t id = 0;
  std::string title;
  ArticleKind kind = ArticleKind::text;
  std::string sourceUrl;
  std::string content;
  std::string contentHtml;
  std::string filePath;
  std::int64_t characterCount = 0;
  std::int64_t wordCount = 0;
  std::int64_t pageCount = 0;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;
  std::int64_t contentLength = 0;  // grapheme clusters of `content` when last written
  std::int64_t htmlLength = 0;     // grapheme clusters of `contentHtml` when last written
  std::optional<Timestamp> lastImportedAt;
  std::optional<Timestamp> completedAt;
  std::optional<Timestamp> archivedAt;
  std::vector<std::string> tags;
  std::string topic;
  double relevanceScore = 0;
  std::string relevanceReason;
  std::optional<Timestamp> publishedAt;
  std::string author;
  std::string translatedTitle;
  std::string translatedContent;
  std::string sourceLanguage;
  double valueScore = 0;
  double timelinessBonus = 0;
  std::string timelinessClass;
  std::string scoreReason;
  std::int64_t highlightCount = 0;  // derived by the article query
  ReadingStatus readingStatus = ReadingStatus::new_;  // derived by the article query

  friend bool operator==(const Article&, const Article&) = default;
};

// Enumerations code as their raw text; decoding another text fails.
void to_json(Json& json, ArticleKind value);
void from_json(const Json& json, ArticleKind& value);
void to_json(Json& json, ImportQualityStatus value);
void from_json(const Json& json, ImportQualityStatus& value);
void to_json(Json& json, ImportWarning value);
void from_json(const Json& json, ImportWarning& value);
void to_json(Json& json, ReadingStatus value);
void from_json(const Json& json, ReadingStatus& value);

// Keys are the field names; an absent optional time is left out, every other key is required.
void to_json(Json& json, const Article& article);
void from_json(const Json& json, Article& article);

}  // namespace ls
