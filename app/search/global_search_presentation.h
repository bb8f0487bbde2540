#pragma once

// What the global search lists: hits of the knowledge base in two sections ("文章" for article
// summaries and bodies, "摘抄" for highlights, notes and AI answers), each hit with its article's
// title, a snippet around the query and the passage handed on when the hit is chosen.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct KnowledgeChunk;
enum class KnowledgeChunkKind;

// In display order; the raw value is the section's title.
enum class GlobalSearchSection { articles, excerpts };

std::string_view toRaw(GlobalSearchSection section);
std::span<const GlobalSearchSection> allGlobalSearchSections();

struct GlobalSearchPresentation {
  struct Result {
    std::int64_t id = 0;  // the knowledge chunk's id
    std::int64_t articleId = 0;
    std::string articleTitle;
    GlobalSearchSection section = GlobalSearchSection::articles;
    std::string snippet;
    std::optional<std::string> jumpExcerpt;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct SectionEntry {
    GlobalSearchSection section = GlobalSearchSection::articles;
    std::vector<Result> results;
    friend bool operator==(const SectionEntry&, const SectionEntry&) = default;
  };
  using Sections = std::vector<SectionEntry>;

  static constexpr int snippetRadius = 70;
  static constexpr int jumpRadius = 50;
  // Characters of an unmatched chunk shown before "…".
  static constexpr std::size_t unmatchedSnippetLength = 140;

  static GlobalSearchSection section(KnowledgeChunkKind kind);
  // The text around the first occurrence of the query, trimmed, with "…" where the window stops
  // short of the text's start or end; without one, the start of the text.
  static std::string snippet(std::string_view query, std::string_view text, int radius);
  // The text around the first occurrence of the query, untouched; nothing without one.
  static std::optional<std::string> jumpNeedle(std::string_view query, std::string_view text, int radius);
  // Articles first, then excerpts, each keeping the input order; no empty section.
  static Sections orderedSections(const std::vector<Result>& results);

  // An article's title; nothing when the article no longer exists. Throws when it cannot be read.
  using TitleLookup = std::function<std::optional<std::string>(std::int64_t articleId)>;
  // The sections of one search from its hits in order: hits of missing articles are left out; a
  // failed read throws (the whole search fails).
  static Sections buildSections(std::string_view query, const std::vector<KnowledgeChunk>& hits,
                                const TitleLookup& titleOf);
};

}  // namespace ls
