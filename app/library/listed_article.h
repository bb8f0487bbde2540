#pragma once

// The article as the library list keeps it for as long as it is loaded: what filtering, grouping,
// ordering, search and a row's marks need, under the names and types the whole article gives them
// (the texts through titleOf and the like below), so that the same rules read either. Over tens of
// thousands of articles, the whole article's fixed part alone was most of what the list held.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_source_hosts.h"
#include "core/metrics/article_library_bucket.h"
#include "core/metrics/article_score_model.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

// An optional time in the room of the time alone (the earliest time a clock holds says none): the
// list keeps four of them per article, and a std::optional doubles each. Reads as one.
class ListedTime {
 public:
  ListedTime() = default;
  ListedTime(std::nullopt_t) {}
  ListedTime(Timestamp time) : time_(time) {}
  ListedTime(const std::optional<Timestamp>& time) : time_(time.value_or(kNone)) {}
  operator std::optional<Timestamp>() const { return *this ? std::optional<Timestamp>(time_) : std::nullopt; }
  explicit operator bool() const { return time_ != kNone; }
  bool has_value() const { return bool(*this); }
  const Timestamp& operator*() const { return time_; }
  Timestamp value_or(Timestamp other) const { return *this ? time_ : other; }
  friend bool operator==(const ListedTime&, const ListedTime&) = default;

 private:
  static constexpr Timestamp kNone = Timestamp::min();
  Timestamp time_ = kNone;
};

// An article's import warnings in their order, in one word while they fit (4 bits a warning, up to
// 16): nearly every imported article has one or two, and a vector of them took 56 bytes. Reads as
// the vector.
class ListedWarnings {
 public:
  ListedWarnings() = default;
  ListedWarnings(const std::vector<ImportWarning>& warnings) {
    const bool fits = warnings.size() <= kSlots && std::all_of(warnings.begin(), warnings.end(), [](ImportWarning w) {
                        return static_cast<std::uint64_t>(w) < kEnd;
                      });
    if (!fits) {
      more_ = std::make_unique<const std::vector<ImportWarning>>(warnings);
      return;
    }
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      packed_ &= ~(kEnd << (4 * i));
      packed_ |= static_cast<std::uint64_t>(warnings[i]) << (4 * i);
    }
  }
  ListedWarnings(const ListedWarnings& other)
      : packed_(other.packed_),
        more_(other.more_ ? std::make_unique<const std::vector<ImportWarning>>(*other.more_) : nullptr) {}
  ListedWarnings& operator=(const ListedWarnings& other) {
    if (this != &other) *this = ListedWarnings(other);
    return *this;
  }
  ListedWarnings(ListedWarnings&&) noexcept = default;
  ListedWarnings& operator=(ListedWarnings&&) noexcept = default;

  operator std::vector<ImportWarning>() const {
    if (more_) return *more_;
    std::vector<ImportWarning> warnings;
    for (std::size_t i = 0; i < kSlots && ((packed_ >> (4 * i)) & kEnd) != kEnd; ++i)
      warnings.push_back(static_cast<ImportWarning>((packed_ >> (4 * i)) & kEnd));
    return warnings;
  }
  friend bool operator==(const ListedWarnings& a, const ListedWarnings& b) {
    if (!a.more_ && !b.more_) return a.packed_ == b.packed_;
    return std::vector<ImportWarning>(a) == std::vector<ImportWarning>(b);
  }

 private:
  static constexpr std::size_t kSlots = 16;
  static constexpr std::uint64_t kEnd = 0xF;  // the slot after the last warning; none is 15
  std::uint64_t packed_ = ~std::uint64_t(0);
  std::unique_ptr<const std::vector<ImportWarning>> more_;  // a list that does not fit, whole
};

// An article's texts the list keeps, in one allocation: the fixed parts of four strings and a
// vector and their allocations of their own took more room than the texts. Reads as the fields.
class ListedTexts {
 public:
  ListedTexts() = default;
  ListedTexts(std::string_view title, std::string_view sourceUrl, std::string_view author,
              std::string_view scoreReason, const std::vector<std::string>& tags);
  ListedTexts(const ListedTexts& other);
  ListedTexts& operator=(const ListedTexts& other);
  ListedTexts(ListedTexts&&) noexcept = default;
  ListedTexts& operator=(ListedTexts&&) noexcept = default;

  std::string_view title() const { return piece(0); }
  std::string_view sourceUrl() const { return piece(1); }
  std::string_view author() const { return piece(2); }
  std::string_view scoreReason() const { return piece(3); }
  std::vector<std::string> tags() const;
  friend bool operator==(const ListedTexts& a, const ListedTexts& b);

 private:
  static constexpr std::uint32_t kFields = 4;  // the pieces before the tags
  std::uint32_t count() const;
  std::uint32_t end(std::uint32_t at) const;
  std::size_t bytes() const;
  std::string_view piece(std::uint32_t at) const;
  // The piece count, each piece's end in the bytes after the ends, then the pieces; none when
  // every piece is empty.
  std::unique_ptr<char[]> block_;
};

struct ListedArticle {
  std::int64_t id = 0;
  ListedTexts texts;  // of its score reason only the value piece, which the hover shows
  ListedWarnings importWarnings;
  std::int64_t wordCount = 0;
  std::int64_t highlightCount = 0;
  double valueScore = 0;
  double timelinessBonus = 0;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  ListedTime lastImportedAt;
  ListedTime completedAt;
  ListedTime archivedAt;
  ListedTime publishedAt;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  ReadingStatus readingStatus = ReadingStatus::new_;
  TimelinessClass timelinessClass = TimelinessClass::unclassified;  // decoded
  // Its source is one of the app's own samples: grouping asks it of every article, whose texts
  // a large library does not keep.
  bool builtInSample = false;
  friend bool operator==(const ListedArticle&, const ListedArticle&) = default;
};

// The texts of either record, for rules that read both.
inline std::string_view titleOf(const Article& article) { return article.title; }
inline std::string_view titleOf(const ListedArticle& article) { return article.texts.title(); }
inline std::string_view sourceUrlOf(const Article& article) { return article.sourceUrl; }
inline std::string_view sourceUrlOf(const ListedArticle& article) { return article.texts.sourceUrl(); }
inline std::string_view authorOf(const Article& article) { return article.author; }
inline std::string_view authorOf(const ListedArticle& article) { return article.texts.author(); }
inline std::string_view scoreReasonOf(const Article& article) { return article.scoreReason; }
inline std::string_view scoreReasonOf(const ListedArticle& article) { return article.texts.scoreReason(); }
inline const std::vector<std::string>& tagsOf(const Article& article) { return article.tags; }
inline std::vector<std::string> tagsOf(const ListedArticle& article) { return article.texts.tags(); }

inline bool builtInSampleOf(const Article& article) { return isBuiltInSampleUrl(article.sourceUrl); }
inline bool builtInSampleOf(const ListedArticle& article) { return article.builtInSample; }

inline ArticleLibraryBucket articleLibraryBucket(const ListedArticle& article) {
  if (article.archivedAt) return ArticleLibraryBucket::removed;
  if (article.completedAt) return ArticleLibraryBucket::completed;
  return ArticleLibraryBucket::inbox;
}

}  // namespace ls
