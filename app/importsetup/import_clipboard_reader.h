#pragma once

// The web addresses a pasted text or an HTML clipboard payload names, ready to import: whole
// when the source wrapped them across lines, without the prose punctuation after them, with
// character references decoded and invisible formatting characters removed, with a scheme, and
// each address once (by its import dedup key). Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls::ImportClipboardReader {

std::vector<std::string> extractUrls(std::string_view text);
std::vector<std::string> linkHrefUrls(std::string_view html);
// The text after joining wrapped addresses, with every raw address match removed.
std::string urlFreeText(std::string_view text);

std::string textByJoiningSoftWrappedUrlLines(std::string_view text);
bool isLikelyWrappedUrlContinuation(std::string_view continuation, std::string_view head);
std::string cleanTrailingPunctuation(std::string_view url);
bool shouldTrimUnbalancedClosingCharacter(std::string_view character, std::string_view text);
std::string decodeHtmlEntitiesInUrl(std::string_view url);
std::string replacingNumericHtmlEntities(std::string_view text);
std::string removingInvisibleUrlArtifacts(std::string_view text);
std::vector<std::string> deduplicatedUrls(const std::vector<std::string>& urls);

}  // namespace ls::ImportClipboardReader
