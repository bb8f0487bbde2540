#pragma once

// Whether a clipboard payload is a link and its preview rather than an article: rich HTML that
// is a bare link or a preview card, and plain text that is a title, a summary and the address.
// Pure functions over the clipboard addresses of import_clipboard_reader.h; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls::ImportClipboardReader {

bool isLinkOnlyHtml(std::string_view html, const std::optional<std::string>& plainText, bool hasExplicitSourceUrl);
bool isMarkedRichLinkPreview(std::string_view html);
bool isGenericSingleLinkPreview(std::string_view html, const std::optional<std::string>& plainText);
std::vector<std::string> anchorInnerTexts(std::string_view html);
std::string normalizedInlineText(std::string_view text);
// Unicode scalars that are not white space.
std::size_t compactCharacterCount(std::string_view text);

// The previewed address of a plain text (soft-wrapped lines already joined), given its
// addresses and its text without them; nothing when it is no link preview.
std::optional<std::string> plainTextLinkPreviewPrimaryUrl(std::string_view text, const std::vector<std::string>& urls,
                                                          std::string_view textWithoutUrls);
bool nonPrimaryUrlsAreSourceLines(const std::vector<std::string>& lines, std::string_view primaryUrl);
bool hasPlainTextLinkPreviewSourceLine(const std::vector<std::string>& lines, std::string_view primaryUrl);
bool isLikelyPlainTextPreviewSourceUrlLine(std::string_view line, std::string_view primaryUrl);
bool isLikelyPlainTextPreviewSourceLine(std::string_view line);

}  // namespace ls::ImportClipboardReader
