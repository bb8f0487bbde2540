#pragma once

// What a clipboard's plain text, HTML and URL text ask to import: the pages to fetch, or the
// pasted article itself, and the address it most likely came from. A copied link (a bare anchor,
// a preview card, a title and summary with the address) is routed to its address rather than
// stored as a stub article. Pure functions; any thread.

#include <optional>
#include <string>
#include <vector>

namespace ls {

struct ImportClipboardPayload {
  std::vector<std::string> urls;
  std::optional<std::string> articleHtml;
  std::optional<std::string> plainText;
  std::optional<std::string> plainTextArticleBody;
  std::optional<std::string> sourceUrlCandidate;
  bool operator==(const ImportClipboardPayload&) const = default;
};

namespace ImportClipboardReader {

ImportClipboardPayload makePayload(const std::optional<std::string>& plainText, const std::optional<std::string>& articleHtml,
                                   const std::optional<std::string>& urlText);
// The trimmed plain text when it is itself an article body (not a link preview, at least 100
// non-space characters besides its addresses).
std::optional<std::string> plainTextArticleBodyCandidate(const std::optional<std::string>& plain, bool richHtmlIsLinkOnly);
// The canonical link of the pasted document, else its og:url or twitter:url.
std::optional<std::string> documentSourceUrlCandidate(const std::string& html);

}  // namespace ImportClipboardReader
}  // namespace ls
