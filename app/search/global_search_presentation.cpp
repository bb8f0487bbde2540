/*
 * Turns knowledge chunks that a search returned into titled results grouped by section.
 * buildSections looks up the article titles, finds the query once in each chunk's text, and widens
 * that match by two radii: one for the snippet on screen, one for the excerpt to jump to.
 * orderedSections then groups the results. snippet and jumpNeedle do the matching for a single
 * text.
 */
#include "app/search/global_search_presentation.h"

#include <array>
#include <map>

#include "app/search/caseless_text_search.h"
#include "core/knowledge/knowledge_chunk.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::array<GlobalSearchSection, 2> kSections = {GlobalSearchSection::articles,
                                                          GlobalSearchSection::excerpts};

// Window offsets refer to the returned string, so callers must match in it and cut from it, not
// from the raw text.
std::string validText(std::string_view text) {
  return text::isValidUtf8(text) ? std::string(text) : text::toValidUtf8(text);
}

std::string unmatchedSnippet(const std::string& text) {
  std::string prefix = text::graphemePrefix(text, GlobalSearchPresentation::unmatchedSnippetLength);
  // Equal sizes mean that the whole text fitted, so no ellipsis is due.
  if (prefix.size() == text.size()) return text;
  return prefix + std::string(kEllipsis);
}

std::string snippetOf(const std::string& text, const std::optional<CaselessTextSearch::Window>& window) {
  if (!window) return unmatchedSnippet(text);
  std::string out;
  // An ellipsis marks each side where text was cut off: a window of 10 to 60 in 100 bytes gets
  // both, one of 0 to 60 only the last.
  if (window->begin > 0) out += kEllipsis;
  out += text::trimWhitespace(std::string_view(text).substr(window->begin, window->end - window->begin));
  if (window->end < text.size()) out += kEllipsis;
  return out;
}

std::optional<std::string> needleOf(const std::string& text, const std::optional<CaselessTextSearch::Window>& window) {
  if (!window) return std::nullopt;
  // Left untrimmed and without ellipses, unlike the snippet, so it stays an exact piece of the
  // text.
  return text.substr(window->begin, window->end - window->begin);
}

}  // namespace

std::string_view toRaw(GlobalSearchSection section) {
  return section == GlobalSearchSection::articles ? std::string_view("文章") : std::string_view("摘抄");
}

std::span<const GlobalSearchSection> allGlobalSearchSections() { return kSections; }

GlobalSearchSection GlobalSearchPresentation::section(KnowledgeChunkKind kind) {
  switch (kind) {
    case KnowledgeChunkKind::articleSummary:
    case KnowledgeChunkKind::articleBody: return GlobalSearchSection::articles;
    case KnowledgeChunkKind::highlight:
    case KnowledgeChunkKind::note:
    case KnowledgeChunkKind::aiQA: return GlobalSearchSection::excerpts;
  }
  // A value outside the listed kinds counts as an excerpt.
  return GlobalSearchSection::excerpts;
}

std::string GlobalSearchPresentation::snippet(std::string_view query, std::string_view text, int radius) {
  const std::string valid = validText(text);
  return snippetOf(valid, CaselessTextSearch::firstMatchWindow(query, valid, radius));
}

std::optional<std::string> GlobalSearchPresentation::jumpNeedle(std::string_view query, std::string_view text,
                                                                int radius) {
  const std::string valid = validText(text);
  return needleOf(valid, CaselessTextSearch::firstMatchWindow(query, valid, radius));
}

GlobalSearchPresentation::Sections GlobalSearchPresentation::orderedSections(const std::vector<Result>& results) {
  Sections out;
  // The outer loop sets the section order, the inner one keeps the hits' order: excerpt, article,
  // excerpt gives the article, then the two excerpts. A section without hits is left out.
  for (GlobalSearchSection section : kSections) {
    SectionEntry entry{section, {}};
    for (const Result& result : results)
      if (result.section == section) entry.results.push_back(result);
    if (!entry.results.empty()) out.push_back(std::move(entry));
  }
  return out;
}

GlobalSearchPresentation::Sections GlobalSearchPresentation::buildSections(std::string_view query,
                                                                           const std::vector<KnowledgeChunk>& hits,
                                                                           const TitleLookup& titleOf) {
  // Hits of one article stand together, so each article is read once per search.
  std::map<std::int64_t, std::optional<std::string>> titles;
  std::vector<Result> results;
  results.reserve(hits.size());
  for (const KnowledgeChunk& hit : hits) {
    auto known = titles.find(hit.articleId);
    // A missing title is stored as well, so its article is not looked up again for the next hit;
    // its hits are skipped.
    if (known == titles.end()) known = titles.emplace(hit.articleId, titleOf(hit.articleId)).first;
    if (!known->second) continue;
    const std::string content = validText(hit.content);
    Result result;
    result.id = hit.id;
    result.articleId = hit.articleId;
    result.articleTitle = *known->second;
    result.section = section(hit.kind);
    std::optional<CaselessTextSearch::Window> snippetWindow, jumpWindow;
    if (const auto match = CaselessTextSearch::firstMatch(query, content)) {
      snippetWindow = CaselessTextSearch::widened(content, *match, snippetRadius);
      jumpWindow = CaselessTextSearch::widened(content, *match, jumpRadius);
    }
    // Without a match in the content both windows are empty: the snippet is the text's beginning
    // and there is no jump excerpt.
    result.snippet = snippetOf(content, snippetWindow);
    result.jumpExcerpt = needleOf(content, jumpWindow);
    results.push_back(std::move(result));
  }
  return orderedSections(results);
}

}  // namespace ls
