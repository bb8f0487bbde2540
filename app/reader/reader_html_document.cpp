/*
 * Builds the reader page as one string and derives the content policy from the very style text it
 * embeds. build picks the variables and theme rules, chooses the original, the cleaned translation
 * or a paragraph-by-paragraph merge as the body, then writes head and body around them. The style
 * must be complete before the policy is computed, since the policy carries its hash.
 */
#include "app/reader/reader_html_document.h"

#include <charconv>
#include <cmath>

#include <QByteArray>
#include <QCryptographicHash>

#include "app/reader/reader_page_scripts.h"
#include "core/cleaning/article_image_address.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/text/regex.h"
#include "core/text/text.h"

using namespace ls::text;

namespace ls {

// A value that is not finite becomes 0. to_chars ignores the locale, so the decimal separator is
// the point CSS needs; a number too long for the buffer, such as 1e100 in fixed notation, falls
// back to 0.00.
std::string ReaderHighlightTokens::rgba(double alpha) {
  if (!std::isfinite(alpha)) alpha = 0;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, alpha, std::chars_format::fixed, 2);
  std::string number = result.ec == std::errc() ? std::string(buffer, result.ptr) : "0.00";
  return "rgba(222, 197, 141, " + number + ")";
}

namespace ReaderHtmlDocument {
namespace {

constexpr double kNarrowLayoutLimit = 820;

// Matches are found in a lowered copy but the text is copied from the original, so its case
// survives outside the matches. The needle must be lower case, as only the text is lowered, and
// not empty, as an empty one would be found at the same place forever.
void replaceAllIgnoringCase(std::string& text, std::string_view needle, std::string_view replacement) {
  std::string lowered = asciiLower(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    std::size_t found = lowered.find(needle, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += replacement;
    at = found + needle.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// What stripping tags can leave of a broken one ("<img src=x onerror=…" without its ">") must
// stay text in the merged page.
std::string escapeStrayBrackets(std::string text) {
  std::string out;
  out.reserve(text.size());
  // An ampersand passes unchanged: the text is still HTML, and escaping it would turn an entity
  // already written there into visible characters.
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string_view toRaw(TranslationMode mode) {
  switch (mode) {
    case TranslationMode::original: return "original";
    case TranslationMode::translation: return "translation";
    case TranslationMode::bilingual: return "bilingual";
  }
  return "original";
}

std::optional<TranslationMode> fromRaw(std::string_view raw) {
  for (auto mode : kAllTranslationModes) {
    if (toRaw(mode) == raw) return mode;
  }
  return std::nullopt;
}

std::string themeCssVars(std::string_view theme) {
  if (theme == "dark") {
    return "--reader-bg: #1f211d;\n--reader-text: #f4f1e8;\n--reader-muted: #b9b5aa;\n"
           "--reader-link: #8fbfe0;\n--reader-quote-bg: #2b3029;\n--reader-code-bg: #2c2d28;";
  }
  if (theme == "light") {
    return "--reader-bg: #ffffff;\n--reader-text: #202124;\n--reader-muted: #5f6368;\n"
           "--reader-link: #1a73e8;\n--reader-quote-bg: #f6f8fa;\n--reader-code-bg: #f1f3f4;";
  }
  return "--reader-bg: #fbfaf7;\n--reader-text: #242520;\n--reader-muted: #5f665f;\n"
         "--reader-link: #1f6691;\n--reader-quote-bg: #f1f6f3;\n--reader-code-bg: #efeee8;";
}

std::string darkThemeOverrideCss(bool isDark) {
  if (!isDark) return {};
  const std::string soft = ReaderHighlightTokens::rgba(0.10);
  std::string css;
  css += "\n:root { --reader-border: #38383a; }\n";
  css += "html, body { background: var(--reader-bg); }\n";
  css += ".rich-reader a { color: var(--reader-link); }\n";
  css += "::selection { background-color: " + ReaderHighlightTokens::rgba(0.22) + "; }\n";
  // Naming each class twice doubles its weight in the specificity, four classes instead of two, so
  // this rule also wins over an important rule written with the plain pair.
  css += ".rich-reader.rich-reader .reader-focus-block.reader-focus-block {\n"
         "  background: " + soft + " !important;\n"
         "  box-shadow: 0 0 0 6px " + soft + " !important;\n}\n";
  return css;
}

// Treats div as p, cuts at the closing tags and strips the remaining tags, so the result is text
// without inline formatting. Input with no closing tag comes back as one paragraph, and empty
// input gives an empty list.
std::vector<std::string> splitParagraphs(std::string_view html) {
  static const Regex tag("<[^>]+>");
  std::string text(html);
  replaceAllIgnoringCase(text, "<div", "<p");
  replaceAllIgnoringCase(text, "</div>", "</p>");
  std::vector<std::string> paragraphs;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find("</p>", at);
    std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::size_t close = piece.find('>');
    // Drops everything through the end of the first tag, normally the opening one. When that
    // bracket is the last character, the tag pattern below removes the tag instead.
    if (close != std::string::npos && close + 1 < piece.size()) piece.erase(0, close + 1);
    std::string cleaned = tag.replaceAll(trimWhitespace(piece), "");
    if (!cleaned.empty()) paragraphs.push_back(std::move(cleaned));
    if (end == std::string::npos) break;
    at = end + 4;
  }
  return paragraphs;
}

std::string mergeBilingual(std::string_view original, std::string_view translation) {
  auto left = splitParagraphs(original);
  auto right = splitParagraphs(translation);
  // With nothing to pair, the original goes back whole, with its markup, instead of as stripped
  // paragraphs.
  if (left.empty() || right.empty()) return std::string(original);
  std::string html;
  // Paragraphs are paired by position only. Three originals and two translations give original 1,
  // translation 1, original 2, translation 2, original 3.
  std::size_t count = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i < left.size()) html += "<p>" + escapeStrayBrackets(left[i]) + "</p>\n";
    if (i < right.size()) html += "<p class=\"ls-translation\">" + escapeStrayBrackets(right[i]) + "</p>\n";
  }
  return html;
}

std::string contentSecurityPolicy(std::string_view styleText) {
  // The browser hashes the style element's text byte for byte, so this must be exactly the string
  // written between the style tags; one added line break would make it refuse the sheet.
  const QByteArray digest = QCryptographicHash::hash(
      QByteArray(styleText.data(), static_cast<qsizetype>(styleText.size())), QCryptographicHash::Sha256);
  return "default-src 'none'; script-src " + ReaderPageScripts::headScriptAddress("") +
         "; style-src 'sha256-" + digest.toBase64().toStdString() +
         "'; style-src-attr 'unsafe-inline'; img-src " + std::string(kArticleImageScheme) +
         ": data: http: https:; base-uri 'none'; form-action 'none'";
}

std::string build(std::string_view contentHtml, const ReadingSettings& settings,
                  std::optional<double> availableWidth, std::string_view translatedContent,
                  TranslationMode translationMode) {
  const bool isDark = settings.theme == "dark";
  const bool narrow = availableWidth && *availableWidth <= kNarrowLayoutLimit;

  std::string root = "\n:root {\n" + themeCssVars(settings.theme) + "\n" + settings.cssVars();
  // Follows the settings' variables inside the same rule, so it wins over an earlier declaration
  // of the same name.
  if (narrow) root += "\n--reader-font-size: 18px;";
  root += "\n}\n";

  // The order matters: of rules with equal weight the later one wins, so the constant sheet comes
  // first, then the variables, the dark rules and the narrow padding.
  std::string style = readerCSS();
  style += root;
  style += darkThemeOverrideCss(isDark);
  if (narrow) style += "\nbody { padding: 28px 18px 120px; }\n";

  std::string body;
  // An empty translation shows the original in every mode.
  if (translatedContent.empty() || translationMode == TranslationMode::original) {
    body = contentHtml;
  } else {
    std::string cleanTranslation = HtmlSanitizer::sanitize(translatedContent, std::nullopt);
    if (translationMode == TranslationMode::translation) {
      body = std::move(cleanTranslation);
    } else {
      body = mergeBilingual(contentHtml, cleanTranslation);
    }
  }

  std::string page;
  page.reserve(style.size() + body.size() + 2048);
  page += "<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n";
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + contentSecurityPolicy(style) + "\">\n";
  page += "<meta name=\"color-scheme\" content=\"";
  page += isDark ? "dark" : "light";
  page += "\">\n";
  page += "<style>" + style + "</style>\n";
  for (const auto& script : ReaderPageScripts::kHeadScripts) {
    page += "<script src=\"" + ReaderPageScripts::headScriptAddress(script.fileName) + "\"></script>\n";
  }
  page += "</head><body><div class=\"text-reader rich-reader\">";
  page += body;
  page += "</div></body></html>";
  return page;
}

}  // namespace ReaderHtmlDocument
}  // namespace ls
