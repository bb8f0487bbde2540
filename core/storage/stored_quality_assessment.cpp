#include "core/storage/stored_quality_assessment.h"

#include <algorithm>
#include <string>

#include "core/importing/import_source_hosts.h"

namespace ls {

namespace {

bool containsWarning(const std::vector<ImportWarning>& warnings, ImportWarning warning) {
  return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
}

}  // namespace

std::vector<ImportWarning> canonicalImportWarnings(const std::vector<ImportWarning>& warnings) {
  std::vector<ImportWarning> out;
  for (ImportWarning warning : allCases<ImportWarning>())
    if (containsWarning(warnings, warning)) out.push_back(warning);
  return out;
}

std::vector<ImportWarning> assessStoredImportQuality(const ImportQualityGate& gate,
                                                     std::string_view text, std::string_view html,
                                                     std::string_view sourceUrl,
                                                     const std::vector<ImportWarning>& storedWarnings) {
  QualityAssessmentInput input;
  input.text = std::string(text);
  input.html = std::string(html);
  input.captureMetadataHtml = std::nullopt;
  input.usedFallback = containsWarning(storedWarnings, ImportWarning::fallbackUrlFetch);
  input.sourceUrl = std::string(sourceUrl);
  input.contentTemplate = ImportContentTemplate::standard;
  auto warnings = gate(input).importWarnings;

  if (containsWarning(warnings, ImportWarning::shortText) &&
      !containsWarning(storedWarnings, ImportWarning::shortText) && isWeChatUrl(sourceUrl)) {
    input.contentTemplate = ImportContentTemplate::wechatShortPost;
    warnings = gate(input).importWarnings;
  }
  return canonicalImportWarnings(warnings);
}

}  // namespace ls
