/*
 * Turns the links of an article's HTML into a short list of import requests. Each href is trimmed,
 * resolved against the article's address, put to the link policy and reduced to its duplicate key;
 * a key not yet seen becomes a request carrying the anchor text and the sentence around it.
 * Nothing is queued here, and the set of seen keys lasts for one call, so links already planned
 * for another article are not recognised.
 */
#include "core/linkimport/link_prefetch_planner.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/html/document.h"
#include "core/linkimport/article_link_import_policy.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

// The strict parse goes first, so only text it refuses has its invalid characters encoded.
std::optional<UrlComponents> parseReference(std::string_view text) {
  if (auto strict = UrlComponents::parse(text)) return strict;
  if (auto lenient = Url::parseEncodingInvalidCharacters(text)) return lenient->components();
  return std::nullopt;
}

// An address without a scheme cannot serve as a base; hrefs are then taken as they stand.
std::optional<Url> parseBase(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto components = parseReference(text);
  if (!components || !components->scheme()) return std::nullopt;
  return components->url();
}

// A base path /a/b and the href "c" give /a/c. Text that does not parse is returned unchanged and
// left for the policy to judge.
std::string resolve(const std::string& raw, const std::optional<Url>& base) {
  auto reference = parseReference(raw);
  if (!reference) return raw;
  if (base) return base->resolving(*reference).string();
  return reference->string().value_or(raw);
}

// Inline elements such as span or em are not listed, so contextOf climbs past them. The comparison
// is exact and expects lower-case names.
bool isTextBlock(std::string_view tag) {
  static constexpr std::string_view kBlocks[] = {"p",  "li", "blockquote", "td", "th", "dd", "dt",
                                                 "figcaption", "caption", "h1", "h2", "h3", "h4",
                                                 "h5", "h6", "pre", "div", "section", "article", "main"};
  return std::ranges::find(kBlocks, tag) != std::end(kBlocks);
}

// Sentence ends, in Chinese and Western prose. A period counts only before a blank, so that
// "3.5" and "example.com" stay inside their sentence.
constexpr std::array<std::string_view, 8> kSentenceEnds{"。", "！", "？", "；", "!", "?", ";", ". "};

// The sentence of the block's text that holds the anchor's text; the block's text when the anchor
// text is empty or not found.
std::string surroundingSentence(const std::string& blockText, const std::string& anchorText) {
  std::size_t at = anchorText.empty() ? std::string::npos : blockText.find(anchorText);
  if (at == std::string::npos) return blockText;
  std::size_t start = 0;
  for (std::string_view end : kSentenceEnds) {
    // At 0 there is nothing before the anchor, and at - 1 would wrap round and search the whole
    // text. The largest start wins, which is the nearest sentence end. In "One. Two link here.
    // Three" with the anchor "link" at 9, ". " is found at 3, so start is 4; stop becomes 19, and
    // trimming leaves "Two link here."
    std::size_t found = at == 0 ? std::string::npos : blockText.rfind(end, at - 1);
    if (found != std::string::npos) start = std::max(start, found + (end == ". " ? 1 : end.size()));
  }
  std::size_t stop = blockText.size();
  for (std::string_view end : kSentenceEnds) {
    // Searching behind the anchor keeps a mark inside its own text from ending the sentence.
    std::size_t found = blockText.find(end, at + anchorText.size());
    if (found != std::string::npos) stop = std::min(stop, found + (end == ". " ? 1 : end.size()));
  }
  return text::trimWhitespace(std::string_view(blockText).substr(start, stop - start));
}

// The nearest block wins: a link in an li inside a div gets the li's text only.
std::string contextOf(const html::Element& anchor, const std::string& anchorText) {
  for (html::Element* block = anchor.parent(); block; block = block->parent()) {
    if (isTextBlock(block->tagName())) return surroundingSentence(block->text(), anchorText);
  }
  return anchorText;
}

}  // namespace

LinkPrefetchPlanner::LinkPrefetchPlanner(LinkPrefetchOptions options, std::shared_ptr<const Clock> clock,
                                         std::function<BridgeUuid()> makeId)
    : options_(options), clock_(std::move(clock)), makeId_(std::move(makeId)) {}

std::vector<ArticleLinkImportRequest> LinkPrefetchPlanner::plan(std::string_view html, std::string_view sourceUrl,
                                                                std::int64_t referrerArticleId) const {
  std::vector<ArticleLinkImportRequest> requests;
  if (!options_.isEnabled || options_.maxLinksPerArticle < 1) return requests;
  // The test above has ruled out negative limits, which would become huge here.
  const std::size_t limit = static_cast<std::size_t>(options_.maxLinksPerArticle);
  std::string wrapped;
  wrapped.reserve(html.size() + 13);
  // The wrapper gives links in loose top-level text a block for contextOf to find; 13 is the
  // length of the two tags.
  wrapped.append("<main>").append(html).append("</main>");
  auto document = html::Document::parseBodyFragment(wrapped);
  if (!document) return requests;

  const std::string referrer = text::trimWhitespace(sourceUrl);
  const std::optional<Url> base = parseBase(referrer);
  std::set<std::string, std::less<>> planned;
  for (const html::Element* anchor : document->select("a[href]")) {
    // Counts requests built, so refused and repeated links do not use up the limit.
    if (requests.size() >= limit) break;
    std::string raw = text::trimWhitespace(anchor->attr("href"));
    std::string target = resolve(raw, base);
    if (ArticleLinkImportPolicy::skipReason(target, raw, referrer)) continue;
    std::string normalized = normalizeImportUrlForDedup(target);
    // Hrefs differing only in fragment or tracking items share a key, and the first one in the
    // document is kept.
    if (normalized.empty() || planned.contains(normalized)) continue;
    planned.insert(normalized);

    const std::string anchorText = anchor->text();
    ArticleLinkImportRequest request;
    request.id = makeId_();
    request.requestedAt = clock_->now();
    request.rawUrl = std::move(raw);
    request.targetUrl = std::move(target);
    request.normalizedTargetUrl = std::move(normalized);
    request.referrerArticleId = referrerArticleId;
    request.referrerSourceUrl = referrer;
    request.anchorText = text::graphemePrefix(anchorText, kMaxAnchorTextCharacters);
    // Takes the uncut anchor text, since surroundingSentence uses its length to find where the
    // anchor ends.
    request.surroundingSentence = text::graphemePrefix(contextOf(*anchor, anchorText), kMaxSurroundingSentenceCharacters);
    request.trigger = ArticleLinkImportTrigger::prefetch;
    request.priority = ArticleLinkImportPriority::low;
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace ls
