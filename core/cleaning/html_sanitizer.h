#pragma once

// The sanitiser: any captured, extracted or pasted article HTML becomes the reader's small, safe
// HTML dialect, with a report of how the page was classified and how many images it had.
// Stateless: every call parses its own document, and calls may run on many threads at once.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/importing/import_sanitization.h"
#include "core/importing/wrapped_html.h"

namespace ls {

struct HtmlSanitizationResult {
  std::string html;
  ImportSanitizationMode mode = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts;

  bool operator==(const HtmlSanitizationResult&) const = default;
};

// The cleaning an import measures: the result, and its HTML as parseWrappedHtml reads it, mostly
// the cleaning's own last reading of it, so that the measures need no parse of their own.
struct SanitizedArticleHtml {
  HtmlSanitizationResult result;
  WrappedHtml parsed;
};

struct HtmlSanitizer {
  // Never throws. A missing base URL (pasted HTML) is std::nullopt.
  static HtmlSanitizationResult sanitizeWithDiagnostics(std::string_view html, std::optional<std::string_view> baseUrl);
  // The same, keeping the parsed result. `inspectInput`, when given, sees the input as
  // parseWrappedHtml reads it, before any rule has changed it, unless that reading has no
  // wrapper (nothing is cleaned then).
  using InputInspector = std::function<void(const WrappedHtml& input)>;
  static SanitizedArticleHtml sanitizeKeepingParse(std::string_view html, std::optional<std::string_view> baseUrl,
                                                   const InputInspector& inspectInput = {});
  static std::string sanitize(std::string_view html, std::optional<std::string_view> baseUrl);

  // One of the element names the reader's HTML keeps (lower case).
  static bool isAllowedTag(std::string_view lowerTag);
};

// A WeChat public-account article address: the article host (a leading "www." aside, any letter
// case) and the path "/s" exactly.
bool isWeChatArticleUrl(std::string_view url);

}  // namespace ls
