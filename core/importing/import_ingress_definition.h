#pragma once

// The ingress catalogue: a fixed description of the import entry points the product has or plans.
// Nothing consults it while an import runs.

#include <optional>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_route.h"
#include "core/records/json_coding.h"
#include "core/records/raw_value.h"

namespace ls {

enum class ImportIngressKind {
  chromeOpenTabs,
  singleUrl,
  wechatDataArchive,
  rssSubscription,
  wechatOfficialAccountProbe,
  twitterDiscovery,
};
enum class ImportIngressReadiness { enabled, planned };
enum class ImportAcquisitionMode { browserDom, urlFetch, localArchive, feedPull, webDiscovery };
enum class ImportQualityContract { deduplicateByCanonicalUrl, needsReviewOnPartialCapture, preserveReadableMedia };

std::string_view toRaw(ImportIngressKind value);
std::string_view toRaw(ImportIngressReadiness value);
std::string_view toRaw(ImportAcquisitionMode value);
std::string_view toRaw(ImportQualityContract value);
template <> std::optional<ImportIngressKind> fromRaw<ImportIngressKind>(std::string_view raw);
template <> std::optional<ImportIngressReadiness> fromRaw<ImportIngressReadiness>(std::string_view raw);
template <> std::optional<ImportAcquisitionMode> fromRaw<ImportAcquisitionMode>(std::string_view raw);
template <> std::optional<ImportQualityContract> fromRaw<ImportQualityContract>(std::string_view raw);
template <> std::span<const ImportIngressKind> allCases<ImportIngressKind>();

struct ImportIngressDefinition {
  ImportIngressKind kind = ImportIngressKind::singleUrl;
  std::string label;
  ImportIngressReadiness readiness = ImportIngressReadiness::planned;
  ImportAcquisitionMode acquisitionMode = ImportAcquisitionMode::urlFetch;
  std::set<ImportSourceKind> routeSourceKinds;
  std::set<ImportQualityContract> qualityContract;

  bool operator==(const ImportIngressDefinition&) const = default;
};

// JSON keys "kind", "label", "readiness", "acquisitionMode", "routeSourceKinds",
// "qualityContract"; sets as arrays of raw texts. Decoding throws JsonError on any flaw.
void to_json(Json& out, const ImportIngressDefinition& definition);
void from_json(const Json& in, ImportIngressDefinition& definition);

// All three quality promises.
const std::set<ImportQualityContract>& defaultImportQualityContract();
const std::vector<ImportIngressDefinition>& importIngressRoadmap();

}  // namespace ls
