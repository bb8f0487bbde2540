/*
 * Turns imported markup and fields into the values an article is stored with. Titles lose their
 * invisible characters, plain text is taken from sanitised HTML, and the create input joins the
 * caller's fields with counts, scores and a duplicate key worked out from them. The article itself
 * is not written here; the one write is the import log entry, which is made separately and whose
 * failure is swallowed.
 */
#include "app/services/article_creation.h"

#include <cmath>

#include <unicode/uchar.h>

#include "app/services/maintenance_jobs.h"
#include "app/services/service_graph.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/importing/article_readable_length.h"
#include "core/importing/assess_import_quality.h"
#include "core/importing/import_attempt_store.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/wrapped_html.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/metrics/article_score_model.h"
#include "core/metrics/investment_relevance_scorer.h"
#include "core/text/text.h"
#include "core/text/utf8.h"
#include "import/runs/batch_import_rules.h"

namespace ls {

namespace {

// Tabs and newlines are control characters too, so they vanish instead of becoming spaces: "a\tb"
// turns into "ab".
bool isDroppedTitleScalar(char32_t c) {
  if (c >= 0x200B && c <= 0x200F) return true;
  if (c >= 0x202A && c <= 0x202E) return true;
  if (c >= 0x2060 && c <= 0x206F) return true;
  if (c == 0x00AD || c == 0xFEFF) return true;
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

std::string cleanedElementText(const html::Document& document, std::string_view tag) {
  const html::Element* element = document.selectFirst(tag);
  if (!element) return {};
  return cleanImportTitle(element->text());
}

// Works on bytes: C2 A0 is the no-break space in UTF-8, and since C2 is never a continuation byte,
// a match cannot begin inside another character of valid text.
std::string replaceNoBreakSpaces(std::string text) {
  static const std::string noBreak = "\xC2\xA0";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, noBreak.size(), noBreak) == 0) {
      out += ' ';
      i += noBreak.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::int64_t pageCountOf(std::int64_t characters) {
  // Rounds up, with one page as the least: 0 and 1500 characters give 1, 1501 give 2.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(static_cast<double>(characters) / 1500.0)));
}

}  // namespace

std::string cleanImportTitle(std::string_view title) {
  std::string kept;
  kept.reserve(title.size());
  for (std::size_t i = 0; i < title.size();) {
    // nextScalar moves i past the character it reads, which is why the loop header has no
    // increment.
    const char32_t c = text::detail::nextScalar(title, i);
    if (!isDroppedTitleScalar(c)) text::detail::appendScalar(kept, c);
  }
  // Trimming comes last because a dropped character may have hidden a space at the edge: a
  // zero-width space followed by " News" ends as "News".
  return text::trimWhitespace(kept);
}

std::string deriveTitle(std::string_view markup, std::string_view fallback) {
  const auto document = html::Document::parse(markup);
  if (!document) return cleanImportTitle(fallback);
  return deriveTitle(*document, fallback);
}

std::string deriveTitle(const html::Document& page, std::string_view fallback) {
  // Only the first element of each tag is tried. A first h1 that cleans to nothing leads on to the
  // title element, not to a second h1. The result can still be empty when the fallback cleans to
  // nothing.
  for (std::string_view tag : {"h1", "title"}) {
    std::string found = cleanedElementText(page, tag);
    if (!found.empty()) return found;
  }
  return cleanImportTitle(fallback);
}

std::string articleTextOfSanitizedHtml(const std::string& sanitizedHtml) {
  const auto document = html::Document::parse(sanitizedHtml);
  if (!document) return sanitizedHtml;
  const html::Element* root = document->documentElement();
  if (!root) return replaceNoBreakSpaces(sanitizedHtml);
  return replaceNoBreakSpaces(text::trimWhitespace(root->text()));
}

// The sanitised HTML is the wrapper's whole content, so the wrapper's text is the document's.
std::string articleTextOfSanitizedHtml(const WrappedHtml& parsed, const std::string& sanitizedHtml) {
  if (!parsed.wrapper) return sanitizedHtml;
  return replaceNoBreakSpaces(text::trimWhitespace(parsed.wrapper->text()));
}

// The title is stored and scored as it comes, so it has to be cleaned beforehand. Content and
// contentHtml should be the same article: the excerpt is cut from the first, while the counts are
// measured on the second.
ArticleStore::CreateInput makeScoredCreateInput(const NewArticleFields& fields,
                                                const std::set<std::string>& vaultTopics) {
  const std::string excerpt = scoringBodyExcerpt(fields.content);
  const std::string domain = scoringSourceDomain(fields.sourceUrl);
  // Counted as the reading statistics' clean-up recounts every article, so that a count never
  // changes once stored.
  const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(fields.contentHtml);
  // Both scorers get the same title, excerpt and domain, so their results describe the same text;
  // only the components also depend on the word count and the vault topics.
  const auto relevance = InvestmentRelevanceScorer::score(fields.title, excerpt, domain);
  const auto components =
      ArticleScoreModel::components(fields.title, excerpt, domain, length.wordCount, vaultTopics);

  ArticleStore::CreateInput input;
  input.title = fields.title;
  input.kind = ArticleKind::text;
  input.sourceUrl = fields.sourceUrl;
  input.content = fields.content;
  input.contentHtml = fields.contentHtml;
  input.characterCount = length.characterCount;
  input.wordCount = length.wordCount;
  input.pageCount = pageCountOf(input.characterCount);
  input.qualityStatus = fields.qualityStatus;
  input.importWarnings = fields.importWarnings;
  input.relevanceScore = relevance.score;
  input.relevanceReason = relevance.reason;
  input.publishedAt = fields.publishedAt;
  input.author = fields.author;
  input.sourceUrlDedup = normalizeImportUrlForDedup(fields.sourceUrl);
  input.valueScore = components.valueScore;
  input.timelinessBonus = components.timelinessBonus;
  input.timelinessClass = std::string(toRaw(components.timelinessClass));
  input.scoreReason = components.reason;
  return input;
}

void recordImportDiagnostic(const ImportAttemptStore& store, ImportDiagnosticInput input, const Clock& clock) {
  if (input.contentByteCount < 0) input.contentByteCount = 0;
  // The negated test also turns a NaN into 0, which a plain "less than 0" would let through.
  if (!(input.durationMilliseconds >= 0)) input.durationMilliseconds = 0;
  // Replaces whatever time the caller had set.
  input.occurredAt = clock.now();
  // Building the event is inside the try as well, so a failure there is ignored like a failed
  // write.
  try {
    store.record(makeImportDiagnosticEvent(input));
  } catch (const std::exception&) {
    // Bookkeeping never fails an import.
  }
}

}  // namespace ls
