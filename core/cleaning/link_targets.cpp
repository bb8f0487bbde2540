/*
 * Cleans links and plain-text paragraphs of imported HTML. One part turns a raw target into an
 * absolute URL or an empty string; the other works on the tree, replacing a paragraph that has a
 * blank line between lines of text with separate paragraphs. The second rebuilds from text alone,
 * so its checks come before the tree is touched.
 */
#include "core/cleaning/link_targets.h"

#include <vector>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/net/web_url.h"
#include "core/text/text.h"

namespace ls {
namespace {

bool hasLinkScheme(std::string_view scheme) { return scheme == "http" || scheme == "https" || scheme == "mailto"; }

// Unicode White_Space, the set that tells blank lines from others.
bool isBlankLine(std::string_view line) { return text::trimWhitespace(line).empty(); }

void replaceNoBreakSpaces(std::string& text) {
  if (text.find("\xC2\xA0") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  text = std::move(out);
}

// Non-blank, then blank, then non-blank again, in line order.
bool hasBlankLineBetweenText(std::string_view text) {
  // 0 is no text yet, 1 is text seen, 2 is a blank line after text. "a\n\nb" succeeds; leading or
  // trailing blank lines alone do not.
  int state = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool blank = isBlankLine(line);
    if (state == 0 && !blank) state = 1;
    else if (state == 1 && blank) state = 2;
    else if (state == 2 && !blank) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace

std::string normalizeHrefTarget(std::string_view target, std::optional<std::string_view> baseUrl) {
  // Unicode spaces around the target (an ideographic space pasted after it) go as well as the
  // controls and ASCII spaces a browser drops.
  const std::string trimmed = text::trimSpaces(target);
  if (trimmed.empty()) return {};
  const std::optional<WebUrl> resolved = WebUrl::resolve(trimmed, baseUrl);
  // Checked after resolving, so a relative target is judged by the scheme it takes from the base.
  if (!resolved || !hasLinkScheme(resolved->scheme)) return {};
  return resolved->href();
}

void restoreBlankLineParagraphs(html::Element& root) {
  static const html::Selector kParagraphs("p");
  static const html::Selector kRichContent("a,img,strong,em,code,pre,table,ul,ol,blockquote");
  for (html::Element* paragraph : kParagraphs.select(root)) {
    // Replacing the root itself would take the caller's element out of the tree.
    if (paragraph == &root) continue;
    std::string text = paragraph->text();
    if (text.find('\n') == std::string::npos) continue;
    replaceNoBreakSpaces(text);
    if (!hasBlankLineBetweenText(text)) continue;
    // The new paragraphs hold plain text, so one with links, images or the like is left whole
    // rather than lose them.
    if (kRichContent.selectFirst(*paragraph) != nullptr) continue;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Cuts at every line end, not just at blank lines: "a\nb\n\nc" gives three paragraphs.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string piece = text::trimSpaces(std::string_view(text).substr(start, end - start));
      if (!piece.empty()) pieces.push_back(std::move(piece));
      start = end + 1;
    }
    if (pieces.size() < 2) continue;
    html::Document& document = paragraph->document();
    for (const std::string& piece : pieces) {
      html::Element* created = document.createElement("p");
      if (created == nullptr) continue;
      created->appendText(piece);
      paragraph->before(created);
    }
    // Removed last because it marks the place: inserting each piece before it keeps them in order.
    paragraph->remove();
  }
}

}  // namespace ls
