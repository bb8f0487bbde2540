#pragma once

// The input and the result of the import quality gate (assessImportQuality, in
// assess_import_quality.h). Header-only, so that storage can hold gates of its own choosing
// without the gate's implementation.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/records/raw_value.h"

namespace ls {

// Which length expectations apply: a WeChat short post needs far less text than an article.
enum class ImportContentTemplate { standard, wechatShortPost };

inline constexpr std::array<ImportContentTemplate, 2> kImportContentTemplates{
    ImportContentTemplate::standard, ImportContentTemplate::wechatShortPost};

inline std::string_view toRaw(ImportContentTemplate value) {
  switch (value) {
    case ImportContentTemplate::standard: return "standard";
    case ImportContentTemplate::wechatShortPost: return "wechat_short_post";
  }
  return {};
}

template <>
inline std::optional<ImportContentTemplate> fromRaw<ImportContentTemplate>(std::string_view raw) {
  for (auto value : kImportContentTemplates)
    if (toRaw(value) == raw) return value;
  return std::nullopt;
}

template <>
inline std::span<const ImportContentTemplate> allCases<ImportContentTemplate>() {
  return kImportContentTemplates;
}

struct QualityAssessmentInput {
  std::string text;  // the readable plain text as captured or extracted
  std::string html;  // the cleaned article HTML that is stored and shown
  // The HTML as captured before cleaning, when the caller still has it; only read for the
  // ChatGPT capture markers.
  std::optional<std::string> captureMetadataHtml;
  bool usedFallback = false;  // the content came through the fallback URL fetch
  std::string sourceUrl;
  ImportContentTemplate contentTemplate = ImportContentTemplate::standard;

  friend bool operator==(const QualityAssessmentInput&, const QualityAssessmentInput&) = default;
};

struct ImportQualityAssessment {
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  // Each at most once. The gate gives them in declaration order; other gates may not.
  std::vector<ImportWarning> importWarnings;

  friend bool operator==(const ImportQualityAssessment&, const ImportQualityAssessment&) = default;
};

}  // namespace ls
