/*
 * Judges a capture by measuring its text and HTML, collecting warnings and deriving the quality
 * status from them. assessImportQuality parses the HTML once, reads the ChatGPT markers and passes
 * both to assessParsedImportQuality, which does the judging. There the order matters: warnings are
 * inserted first, then some are taken back for built-in samples and failed ChatGPT captures, and
 * the status is read from what remains. The site rules also exist as functions over plain strings,
 * for use without a parse at hand.
 */
#include "core/importing/assess_import_quality.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/importing/chatgpt_capture_metadata.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/import_source_hosts.h"
#include "core/importing/readable_body_text.h"
#include "core/importing/wrapped_html.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr std::int64_t kStandardMinimum = 200;
constexpr std::int64_t kWeChatShortPostMinimum = 50;
constexpr std::int64_t kShortReadableCeiling = 499;
constexpr std::size_t kAppShellHtmlCharacters = 800;
constexpr std::size_t kTruncatedPreviewMaximum = 319;

// Runs of white space (line breaks included) become one space; spaces and tabs are trimmed.
std::string normalizedText(std::string_view text) {
  // Collapsing has to come before trimming: trimSpaces handles spaces and tabs, so a line break at
  // either end must already have become a space.
  static const Regex whiteSpaceRuns("\\s+");
  return text::trimSpaces(whiteSpaceRuns.replaceAll(text, " "));
}

bool hasMoreGraphemesThan(std::string_view text, std::size_t limit) {
  // A grapheme takes at least one byte.
  if (text.size() <= limit) return false;
  // Cutting the text to one grapheme over the limit bounds the count: with a limit of 800, no more
  // than 801 graphemes are counted, however long the HTML is.
  return text::graphemeCount(text::graphemePrefix(text, limit + 1)) > limit;
}

bool hasImagePlaceholders(const WrappedHtml& wrapped) {
  if (!wrapped.document) return false;
  for (const html::Element* image : wrapped.document->select("img"))
    if (text::trimSpaces(image->attr("src")).empty()) return true;
  return false;
}

bool hasSupportedCaptureMarker(const WrappedHtml& wrapped) {
  if (!wrapped.document) return false;
  // The attribute is lowercased before the lookup but the set is not, so a supported marker has to
  // be in lower case to be found. The set and the selector are built once, on first use.
  static const std::set<std::string> markers = supportedCapturedSourceMarkers();
  static const html::Selector markedSelector("[data-larkspan-source]");
  for (const html::Element* element : markedSelector.select(*wrapped.document))
    if (markers.contains(text::toLower(element->attr("data-larkspan-source")))) return true;
  return false;
}

bool isSiteWithOwnCapture(std::string_view sourceUrl) {
  return isWeChatUrl(sourceUrl) || isXUrl(sourceUrl) || isChatGptUrl(sourceUrl) || isGeminiUrl(sourceUrl) ||
         isFeishuUrl(sourceUrl);
}

// Text without a countable character fails whatever its site. The URL is tried before the marker
// because the marker lookup has to search the document.
bool hasSiteSpecificCapturedText(const WrappedHtml& wrapped, std::string_view text, std::string_view sourceUrl) {
  if (compactCharacterCount(text) == 0) return false;
  if (isSiteWithOwnCapture(sourceUrl)) return true;
  return hasSupportedCaptureMarker(wrapped);
}

// A set of warnings that lists itself in declaration order, so the same input always gives the
// same list (it is stored, and the first blocking warning is what the reader is shown).
class WarningSet {
 public:
  void insert(ImportWarning warning) { present_[index(warning)] = true; }
  void erase(ImportWarning warning) { present_[index(warning)] = false; }
  std::vector<ImportWarning> inDeclarationOrder() const {
    std::vector<ImportWarning> out;
    for (ImportWarning warning : allCases<ImportWarning>())
      if (present_[index(warning)]) out.push_back(warning);
    return out;
  }

 private:
  // emptyReaderSurface must stay the last value of ImportWarning, since the array is sized from
  // it; a value declared after it would index past the end.
  static constexpr std::size_t kWarningCount = static_cast<std::size_t>(ImportWarning::emptyReaderSurface) + 1;
  static std::size_t index(ImportWarning warning) { return static_cast<std::size_t>(warning); }
  std::array<bool, kWarningCount> present_{};
};

// Without metadata there is nothing to hold against the capture. Unusable markers arrive as
// incomplete and fail at once; markers that claim completeness must still agree with the turns
// found in the cleaned HTML, so a turn lost on the way there fails the capture too.
bool chatGPTCaptureFailed(const std::optional<ChatGPTCaptureMetadata>& metadata, const WrappedHtml& cleaned) {
  if (!metadata) return false;
  if (metadata->completeness == ChatGPTCaptureCompleteness::incomplete) return true;
  return !completeChatGPTMetadataMatchesStoredTurns(*metadata, cleaned);
}

}  // namespace

ImportQualityAssessment assessImportQuality(const QualityAssessmentInput& input) {
  // One parse serves every measure; none of them changes the document.
  const WrappedHtml wrapped = parseWrappedHtml(input.html);
  // The markers may come from separate capture HTML, but the turns they are later compared with
  // are those of input.html.
  const auto metadata = input.captureMetadataHtml ? chatGPTCaptureMetadata(*input.captureMetadataHtml, input.sourceUrl)
                                                  : chatGPTCaptureMetadata(wrapped, input.sourceUrl);
  return assessParsedImportQuality(input, wrapped, metadata);
}

ImportQualityAssessment assessParsedImportQuality(const QualityAssessmentInput& input, const WrappedHtml& wrapped,
                                                  const std::optional<ChatGPTCaptureMetadata>& captureMetadata) {
  const std::int64_t minimum =
      input.contentTemplate == ImportContentTemplate::wechatShortPost ? kWeChatShortPostMinimum : kStandardMinimum;
  const std::int64_t textCount = compactCharacterCount(input.text);
  // These counts decide the effective length. Blocks holding 120 characters give 120 even when
  // input.text has 5000; blocks without text give 0; with no block and no body text, input.text
  // decides.
  const std::int64_t surfaceBlocks = readableSurfaceBlockCount(wrapped);
  const std::int64_t bodyCount = compactCharacterCount(articleBodyTextForQualityGate(wrapped));
  const std::int64_t htmlTextCount = compactCharacterCount(plainText(wrapped));
  // Readable blocks without visible text count as empty; the plain text counts only when the
  // HTML has no readable block at all.
  const std::int64_t effectiveLength = bodyCount > 0 ? bodyCount : surfaceBlocks > 0 ? 0 : textCount;

  WarningSet warnings;
  if (input.usedFallback) warnings.insert(ImportWarning::fallbackUrlFetch);
  // With the standard template 199 characters give shortText, 200 to 499 give shortReadableContent
  // and 500 give neither. A wechatShortPost needs 50 and does not get the second warning.
  if (effectiveLength < minimum)
    warnings.insert(ImportWarning::shortText);
  else if (input.contentTemplate == ImportContentTemplate::standard && effectiveLength <= kShortReadableCeiling)
    warnings.insert(ImportWarning::shortReadableContent);
  if (textCount == 0 && htmlTextCount == 0) warnings.insert(ImportWarning::emptyDomText);
  // Little readable text inside much markup suggests a page whose content was not rendered: 30
  // characters in 801 graphemes of HTML get this warning on top of shortText.
  if (effectiveLength < minimum && hasMoreGraphemesThan(input.html, kAppShellHtmlCharacters))
    warnings.insert(ImportWarning::appShell);
  if (isAuthWallText(input.sourceUrl, input.text, input.usedFallback)) warnings.insert(ImportWarning::authWall);
  if (isTruncatedXPreview(input.sourceUrl, input.text)) warnings.insert(ImportWarning::truncatedPreview);
  if (!text::trimSpaces(input.html).empty() && hasImagePlaceholders(wrapped))
    warnings.insert(ImportWarning::missingImages);
  if (isPartialFeishuVirtualDocument(input.sourceUrl, input.html))
    warnings.insert(ImportWarning::partialVirtualDocument);
  if (surfaceBlocks == 0 && !hasSiteSpecificCapturedText(wrapped, input.text, input.sourceUrl))
    warnings.insert(ImportWarning::emptyReaderSurface);

  // The app's own samples are short on purpose and complete as written.
  if (isBuiltInSampleUrl(input.sourceUrl)) {
    // Has to follow the inserts above, which would otherwise set these again. Other warnings,
    // appShell among them, still stand for a sample.
    warnings.erase(ImportWarning::shortText);
    warnings.erase(ImportWarning::shortReadableContent);
  }

  if (chatGPTCaptureFailed(captureMetadata, wrapped)) {
    // An incomplete conversation is a failed capture, whatever its length says.
    for (ImportWarning lengthWarning : {ImportWarning::shortText, ImportWarning::shortReadableContent,
                                        ImportWarning::emptyDomText, ImportWarning::appShell,
                                        ImportWarning::emptyReaderSurface})
      warnings.erase(lengthWarning);
    // Warnings that do not concern length, such as authWall or missingImages, stay in the list
    // beside this one.
    warnings.insert(ImportWarning::extractorFailed);
  }

  ImportQualityAssessment assessment;
  assessment.importWarnings = warnings.inDeclarationOrder();
  // One blocking warning is enough to ask for a review; the others are listed without changing the
  // status.
  for (ImportWarning warning : assessment.importWarnings)
    if (isBlocking(warning)) assessment.qualityStatus = ImportQualityStatus::needsReview;
  return assessment;
}

bool isAuthWallText(std::string_view sourceUrl, std::string_view text, bool usedFallback) {
  if (!isChatGptUrl(sourceUrl)) return false;
  const std::string normalized = text::toLower(normalizedText(text));
  // Empty text points to the wall only after a fallback fetch. Otherwise it matches neither phrase
  // below and the answer is false.
  if (usedFallback && normalized.empty()) return true;
  return text::contains(normalized, "get responses tailored to you") ||
         text::contains(normalized, "log in to get answers based on saved chats");
}

bool isTruncatedXPreview(std::string_view sourceUrl, std::string_view text) {
  if (!isXUrl(sourceUrl)) return false;
  const std::string normalized = normalizedText(text);
  // The length is judged after white space is collapsed, so blank lines inside a preview do not
  // push it over the limit.
  if (normalized.empty() || hasMoreGraphemesThan(normalized, kTruncatedPreviewMaximum)) return false;
  return text::endsWith(normalized, "...") || text::endsWith(normalized, "\u2026");
}

bool hasImagePlaceholders(std::string_view html) {
  if (text::trimSpaces(html).empty()) return false;
  return hasImagePlaceholders(parseWrappedHtml(html));
}

// Searches the raw HTML without parsing it, so a marker counts wherever it stands, in an attribute
// or in text.
bool isPartialFeishuVirtualDocument(std::string_view sourceUrl, std::string_view html) {
  if (!isFeishuUrl(sourceUrl)) return false;
  return text::contains(html, "larkspan-partial-virtual-document") ||
         text::contains(html, "bear-virtual-renderUnit-placeholder") ||
         text::contains(html, "virtual-renderUnit-placeholder");
}

// Keeps the order of the parsed overload, so the HTML is parsed only when neither the text nor the
// URL has settled the answer.
bool hasSiteSpecificCapturedText(std::string_view html, std::string_view text, std::string_view sourceUrl) {
  if (compactCharacterCount(text) == 0) return false;
  if (isSiteWithOwnCapture(sourceUrl)) return true;
  return hasSupportedCaptureMarker(parseWrappedHtml(html));
}

}  // namespace ls
