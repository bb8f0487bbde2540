#pragma once

// The seam through which storage reaches the import quality gate (`assessImportQuality`, which
// lives with the import diagnostics). The database opener's quality repair and the content-upgrade
// check call the gate through an ImportQualityGate so that storage does not depend on the gate's
// implementation, and tests can give assessments of their choosing.
//
// Wiring: pass `assessImportQuality` itself (it has this signature) wherever an ImportQualityGate
// is taken: DezavIdazirodServices::assessImportQuality, and from there ArticleStore picks it up.
// An empty gate means "no gate available": the opener then skips the quality repair (stored
// quality stays as it is) and the content-upgrade check judges each side by the warnings it
// carries.
//
// The value types below are the gate's own input and result. They are defined here until the gate
// moves in beside them; the gate should use these, not a second copy.

#include <array>
#include <functional>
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
  std::string text;  // the readable plain text
  std::string html;  // the cleaned article HTML
  std::optional<std::string> captureMetadataHtml;  // page HTML captured beside the article
  bool usedFallback = false;  // the content came through the fallback URL fetch
  std::string sourceUrl;
  ImportContentTemplate contentTemplate = ImportContentTemplate::standard;

  friend bool operator==(const QualityAssessmentInput&, const QualityAssessmentInput&) = default;
};

struct ImportQualityAssessment {
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;  // each at most once, in no defined order

  friend bool operator==(const ImportQualityAssessment&, const ImportQualityAssessment&) = default;
};

// Pure and thread-safe: called from the opener and from background jobs at the same time.
using ImportQualityGate = std::function<ImportQualityAssessment(const QualityAssessmentInput&)>;

// The quality a set of warnings stands for: needsReview exactly when one of them blocks.
inline ImportQualityStatus qualityStatusForWarnings(std::span<const ImportWarning> warnings) {
  for (ImportWarning warning : warnings)
    if (isBlocking(warning)) return ImportQualityStatus::needsReview;
  return ImportQualityStatus::ok;
}

}  // namespace ls
