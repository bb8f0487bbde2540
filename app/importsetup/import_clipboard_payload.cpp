/*
 * Turns the three texts of a clipboard into a payload of addresses, article bodies and a likely
 * source. The texts are trimmed and the HTML is converted for import, then the content is classed
 * as a bare link, a plain-text link preview or ordinary content, and that class decides which
 * addresses are listed. Bodies are filled in next and the source last, because the fallback source
 * depends on there being no body. The functions share no state and pass results along as
 * optionals.
 */
#include "app/importsetup/import_clipboard_payload.h"

#include "app/importsetup/import_clipboard_reader.h"
#include "app/importsetup/import_link_preview.h"
#include "app/services/paste_markup_converter.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/text/text.h"

namespace ls::ImportClipboardReader {
namespace {

// Blank text becomes an empty string, not nullopt, so callers test for both.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return text::trimWhitespace(*text);
}

// Decoding must come first, since extraction sees only the decoded text. The first address found
// wins.
std::optional<std::string> firstUrl(std::string_view text) {
  auto urls = extractUrls(decodeHtmlEntitiesInUrl(text));
  if (urls.empty()) return std::nullopt;
  return urls.front();
}

// Matches whole whitespace-separated words: "Canonical nofollow" contains "canonical", but
// "canonicalized" does not. Only rel is lowercased, so the token must be passed in lower case.
bool hasToken(std::string_view rel, std::string_view token) {
  const std::string lower = text::toLower(rel);
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
    std::size_t end = i;
    while (end < lower.size() && !std::isspace(static_cast<unsigned char>(lower[end]))) ++end;
    // Trailing whitespace leaves an empty word with end equal to i, which this skips.
    if (end > i && std::string_view(lower).substr(i, end - i) == token) return true;
    i = end;
  }
  return false;
}

// Lines are joined first so that an address wrapped over two lines is found whole.
std::optional<std::string> previewUrlOf(const std::string& plain) {
  const std::string joined = textByJoiningSoftWrappedUrlLines(plain);
  auto urls = extractUrls(joined);
  return plainTextLinkPreviewPrimaryUrl(joined, urls, urlFreeText(joined));
}

}  // namespace

std::optional<std::string> documentSourceUrlCandidate(const std::string& html) {
  auto document = html::Document::parse(html);
  if (!document) return std::nullopt;
  for (const auto* link : document->select("link[href]")) {
    if (!hasToken(link->attr("rel"), "canonical")) continue;
    // A canonical link whose href yields no address does not end the search; later links and then
    // the meta elements are still tried.
    if (auto url = firstUrl(link->attr("href"))) return url;
  }
  for (const auto* meta : document->select("meta[content]")) {
    const std::string property = text::toLower(meta->attr("property"));
    const std::string name = text::toLower(meta->attr("name"));
    // The two names rank equally, so whichever element comes first in the selection supplies the
    // address.
    if (property != "og:url" && name != "twitter:url") continue;
    if (auto url = firstUrl(meta->attr("content"))) return url;
  }
  return std::nullopt;
}

std::optional<std::string> plainTextArticleBodyCandidate(const std::optional<std::string>& plain, bool richHtmlIsLinkOnly) {
  if (!plain || plain->empty() || richHtmlIsLinkOnly) return std::nullopt;
  auto urls = extractUrls(*plain);
  const std::string urlFree = urls.empty() ? *plain : urlFreeText(*plain);
  const std::string joined = textByJoiningSoftWrappedUrlLines(*plain);
  // Must precede the length test: a 135-character preview summary would otherwise count as an
  // article.
  if (plainTextLinkPreviewPrimaryUrl(joined, urls, urlFree)) return std::nullopt;
  // Addresses do not count towards the length, but the text is returned with them. 100 is
  // accepted, 99 is not.
  if (compactCharacterCount(urlFree) >= 100) return plain;
  return std::nullopt;
}

ImportClipboardPayload makePayload(const std::optional<std::string>& plainText, const std::optional<std::string>& articleHtml,
                                   const std::optional<std::string>& urlText) {
  const auto plain = trimmed(plainText);
  std::optional<std::string> html;
  std::optional<std::string> documentSource;
  if (auto pasted = trimmed(articleHtml); pasted && !pasted->empty()) {
    // Read from the markup as pasted, before conversion can change it.
    documentSource = documentSourceUrlCandidate(*pasted);
    std::string converted = PasteMarkupConverter::htmlForImport(*pasted);
    // An empty conversion counts as no HTML, which lets the plain-text preview check below run.
    if (!converted.empty()) html = std::move(converted);
  }
  const auto urlLine = trimmed(urlText);
  const std::vector<std::string> explicitUrls = urlLine ? extractUrls(*urlLine) : std::vector<std::string>{};
  const bool linkOnly = html && isLinkOnlyHtml(*html, plain, explicitUrls.size() == 1);

  std::string combined;
  for (const std::optional<std::string>* part : std::initializer_list<const std::optional<std::string>*>{&plain, &html, &urlLine}) {
    if (!*part || (*part)->empty()) continue;
    if (!combined.empty()) combined += '\n';
    // The newline between parts keeps the end of one from running into an address that starts the
    // next.
    combined += **part;
  }
  std::optional<std::string> previewUrl;
  if (!html && plain) previewUrl = previewUrlOf(*plain);

  ImportClipboardPayload payload;
  if (linkOnly) {
    std::string texts;
    for (const std::optional<std::string>* part : std::initializer_list<const std::optional<std::string>*>{&plain, &urlLine}) {
      if (!*part) continue;
      if (!texts.empty()) texts += '\n';
      texts += **part;
    }
    auto urls = extractUrls(texts);
    for (auto& href : linkHrefUrls(*html)) urls.push_back(std::move(href));
    // A copied link often has its address both as plain text and as href; sample 1 of the
    // diagnostics does, and must end up with one entry.
    payload.urls = deduplicatedUrls(urls);
  } else if (previewUrl) {
    // Other addresses in the preview text are dropped.
    payload.urls = {*previewUrl};
  } else {
    payload.urls = extractUrls(combined);
  }
  if (html && !linkOnly) payload.articleHtml = html;
  // Can be set together with articleHtml; nothing here chooses between the two.
  payload.plainTextArticleBody = plainTextArticleBodyCandidate(plain, linkOnly);
  if (plain && !plain->empty()) payload.plainText = plain;
  // Precedence runs from a single explicit address to the document's own, then to a lone address
  // without a body. An article quoting one link therefore gets no source from it.
  if (explicitUrls.size() == 1) {
    payload.sourceUrlCandidate = explicitUrls.front();
  } else if (documentSource) {
    payload.sourceUrlCandidate = documentSource;
  } else if (!payload.articleHtml && !payload.plainTextArticleBody && payload.urls.size() == 1) {
    payload.sourceUrlCandidate = payload.urls.front();
  }
  return payload;
}

}  // namespace ls::ImportClipboardReader
