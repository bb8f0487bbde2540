#pragma once

// The one judgement of what an import captured: the article's quality status and the import
// warnings that explain it. It runs on fresh captures and again on stored articles (quality
// recomputation, HTML repair), so it is a pure function of its input: the same input always
// gives the same assessment, warnings in the declaration order of ImportWarning. Callable from
// any thread.

#include <optional>
#include <string_view>

#include "core/importing/chatgpt_capture_metadata.h"
#include "core/importing/import_quality_assessment.h"
#include "core/importing/wrapped_html.h"

namespace ls {

// Never fails; malformed HTML reads as HTML without readable blocks.
ImportQualityAssessment assessImportQuality(const QualityAssessmentInput& input);
// The same over what the caller has already read: `cleaned` is parseWrappedHtml(input.html) and
// `captureMetadata` the ChatGPT capture markers of input.captureMetadataHtml (of the cleaned HTML
// when there is none), as chatGPTCaptureMetadata reads them.
ImportQualityAssessment assessParsedImportQuality(const QualityAssessmentInput& input, const WrappedHtml& cleaned,
                                                  const std::optional<ChatGPTCaptureMetadata>& captureMetadata);

// The site rules of the gate.
// A ChatGPT page that shows only its log-in wall (or a fallback fetch of one that gave no text).
bool isAuthWallText(std::string_view sourceUrl, std::string_view text, bool usedFallback);
// A short X text (at most 319 characters) that ends in "..." or "…".
bool isTruncatedXPreview(std::string_view sourceUrl, std::string_view text);
// An image whose src is empty once spaces and tabs are trimmed.
bool hasImagePlaceholders(std::string_view html);
// A Feishu document that still holds unrendered virtual blocks.
bool isPartialFeishuVirtualDocument(std::string_view sourceUrl, std::string_view html);
// Text without readable blocks that is still acceptable, because it came from a site whose
// capture writes its own text (by URL, or by a supported "data-larkspan-source" marker).
bool hasSiteSpecificCapturedText(std::string_view html, std::string_view text, std::string_view sourceUrl);

}  // namespace ls
