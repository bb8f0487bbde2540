/*
 * Parses article HTML inside a wrapper element, picks the innermost readable blocks and joins or
 * counts them. The functions that take text parse first and then use the same steps as those that
 * take a WrappedHtml, so both give the same answer. Blocks are raw pointers into the parsed
 * document, which must outlive them. The character count, the remote image check and the fallback
 * title stand on their own.
 */
#include "core/importing/readable_body_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/html/text_content.h"
#include "core/importing/wrapped_html.h"
#include "core/net/url.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls {

namespace {

// Built on first use and kept, so the selector text is parsed once.
const html::Selector& readableArticleBlockSelector() {
  static const html::Selector selector(
      "p,li,blockquote,td,th,pre,code,section,article,h1,h2,h3,h4,h5,h6,figcaption");
  return selector;
}

// The digit test keeps out other two-letter names such as "hr".
bool isHeading(const html::Element& element) {
  const std::string name = text::asciiLower(element.tagName());
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

}  // namespace

// Defaulted here and not in the header, which only declares html::Document: destroying the
// unique_ptr needs the complete type.
WrappedHtml::WrappedHtml() = default;
WrappedHtml::~WrappedHtml() = default;
WrappedHtml::WrappedHtml(WrappedHtml&&) noexcept = default;
WrappedHtml& WrappedHtml::operator=(WrappedHtml&&) noexcept = default;

WrappedHtml parseWrappedHtml(std::string_view html) {
  WrappedHtml wrapped;
  std::string text;
  // 13 is the length of the two wrapper tags, 6 + 7, so the appends need no second allocation.
  text.reserve(html.size() + 13);
  text.append("<main>").append(html).append("</main>");
  wrapped.document = html::Document::parse(text);
  // The wrapper points into the document and is valid only while that lives. It is set only after
  // a successful parse, so callers that find it non-null may use the document too.
  if (wrapped.document) wrapped.wrapper = wrapped.document->selectFirst("main");
  return wrapped;
}

// Candidates come in document order, where an element's descendants directly follow it; so a
// candidate holds another candidate exactly when the next one lies inside it.
std::vector<html::Element*> readableArticleLeafBlocks(const html::Element& element) {
  const auto candidates = readableArticleBlockSelector().select(element);
  std::vector<html::Element*> leaves;
  leaves.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // For a list item holding a paragraph, the paragraph comes next and lies inside the item, so
    // the item is dropped and the paragraph kept; its text is not counted twice.
    const bool holdsBlock =
        i + 1 < candidates.size() && candidates[i + 1]->isInclusiveDescendantOf(*candidates[i]);
    if (!holdsBlock) leaves.push_back(candidates[i]);
  }
  return leaves;
}

std::string textFromReadableBlocks(std::span<html::Element* const> blocks) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += blocks[i]->text();
  }
  return out;
}

std::string articleBodyTextForQualityGate(const WrappedHtml& wrapped) {
  if (!wrapped.wrapper) return {};
  const auto blocks = readableArticleLeafBlocks(*wrapped.wrapper);
  std::vector<html::Element*> body;
  for (html::Element* block : blocks)
    if (!isHeading(*block)) body.push_back(block);
  return textFromReadableBlocks(body.empty() ? blocks : body);
}

std::int64_t readableSurfaceBlockCount(const WrappedHtml& wrapped) {
  if (!wrapped.wrapper) return 0;
  return static_cast<std::int64_t>(readableArticleLeafBlocks(*wrapped.wrapper).size());
}

std::string plainText(const WrappedHtml& wrapped) {
  if (!wrapped.wrapper) return {};
  const auto mains = wrapped.document->select("main");
  return html::joinedText(mains);
}

std::string htmlArticleBodyText(std::string_view html) {
  const auto wrapped = parseWrappedHtml(html);
  if (!wrapped.wrapper) return {};
  return textFromReadableBlocks(readableArticleLeafBlocks(*wrapped.wrapper));
}

std::string htmlArticleBodyTextForQualityGate(std::string_view html) {
  return articleBodyTextForQualityGate(parseWrappedHtml(html));
}

std::int64_t countReadableSurfaceBlocks(std::string_view html) {
  return readableSurfaceBlockCount(parseWrappedHtml(html));
}

std::string htmlPlainText(std::string_view html) { return plainText(parseWrappedHtml(html)); }

std::int64_t compactCharacterCount(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    // The macro moves i forward itself, so the loop has no step of its own. Each malformed
    // sequence reads as U+FFFD, which is not white space and counts as one.
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    if (!u_isUWhiteSpace(c)) ++count;
  }
  return count;
}

bool hasNonLocalizedRemoteImages(std::string_view html) {
  // Blank input is answered without a parse.
  if (text::trimSpaces(html).empty()) return false;
  const auto wrapped = parseWrappedHtml(html);
  if (!wrapped.document) return false;
  for (const html::Element* image : wrapped.document->select("img")) {
    const std::string source = text::toLower(text::trimWhitespace(image->attr("src")));
    if (text::startsWith(source, "https://") || text::startsWith(source, "http://")) return true;
  }
  return false;
}

std::string fallbackImportTitle(std::string_view sourceUrl, Timestamp date) {
  const std::string trimmed = text::trimWhitespace(sourceUrl);
  std::string candidate = trimmed;
  // Read as the routes and the domain key read it, so that a Chinese path keeps its host.
  const auto direct = Url::parseEncodingInvalidCharacters(trimmed);
  // A bare "example.com/a" has no host until a scheme is put in front. Text that already names a
  // scheme and authority is left alone, since a second scheme would make a false host.
  if ((!direct || !direct->host()) && !namesSchemeAndAuthority(trimmed)) candidate = "https://" + trimmed;

  std::string name;
  if (const auto components = Url::parseEncodingInvalidCharacters(candidate); components && components->host()) {
    std::string host = text::toLower(*components->host());
    if (text::startsWith(host, "www.")) host.erase(0, 4);
    name = host;
  }
  if (name.empty()) name = trimmed.empty() ? std::string("未知来源") : trimmed;
  return name + " · " + calendar::dayKey(date);
}

}  // namespace ls
