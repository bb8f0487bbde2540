/*
 * Ties the batch's phases, skip reasons and actions to their raw text through one table per enum,
 * which serves toRaw, fromRaw and allCases alike, so the directions cannot drift apart. It also
 * maps the four batch phases to and from the six finer progress phases, and builds the recovery
 * actions with their button texts.
 */
#include "import/runs/chrome_import_vocabulary.h"

#include "core/json/json.h"

namespace ls {
namespace {

// The number in the type is the row count, so a new phase needs a new row and a higher number.
// Changing a text here also changes what fromRaw accepts, and text written with the old spelling
// would no longer match.
constexpr RawValues<ChromeImportPhase, 4> kPhases{{{
    {ChromeImportPhase::enumerating, "enumerating"},
    {ChromeImportPhase::skipping, "skipping"},
    {ChromeImportPhase::analyzing, "analyzing"},
    {ChromeImportPhase::done, "done"},
}}};

constexpr RawValues<ChromeSkipReason, 10> kSkipReasons{{{
    {ChromeSkipReason::duplicateInBatch, "duplicate_in_batch"},
    {ChromeSkipReason::unsupportedUrl, "unsupported_url"},
    {ChromeSkipReason::deferredDomain, "deferred_domain"},
    {ChromeSkipReason::localAppUrl, "local_app_url"},
    {ChromeSkipReason::existingInLibrary, "existing_in_library"},
    {ChromeSkipReason::sensitiveAccountPage, "sensitive_account_page"},
    {ChromeSkipReason::nonArticleSurface, "non_article_surface"},
    {ChromeSkipReason::shortText, "short_text"},
    {ChromeSkipReason::closedWeChatWindow, "closed_wechat_window"},
    {ChromeSkipReason::sourceUnresponsive, "source_unresponsive"},
}}};

constexpr RawValues<ChromeImportAction, 5> kActions{{{
    {ChromeImportAction::readOpenTabDom, "read_open_tab_dom"},
    {ChromeImportAction::urlReadability, "url_readability"},
    {ChromeImportAction::fetchWeChatArticle, "fetch_wechat_article"},
    {ChromeImportAction::deferredSkip, "deferred_skip"},
    {ChromeImportAction::skip, "skip"},
}}};

// Derived from the tables, so a new row shows up in allCases by itself. Kept at namespace scope
// because allCases returns spans, which own nothing and would dangle over a local.
constexpr auto kAllPhases = casesOf(kPhases);
constexpr auto kAllSkipReasons = casesOf(kSkipReasons);
constexpr auto kAllActions = casesOf(kActions);

}  // namespace

std::string_view toRaw(ChromeImportPhase value) { return kPhases.toRaw(value); }
std::string_view toRaw(ChromeSkipReason value) { return kSkipReasons.toRaw(value); }
std::string_view toRaw(ChromeImportAction value) { return kActions.toRaw(value); }

template <>
std::optional<ChromeImportPhase> fromRaw<ChromeImportPhase>(std::string_view raw) {
  return kPhases.fromRaw(raw);
}
template <>
std::optional<ChromeSkipReason> fromRaw<ChromeSkipReason>(std::string_view raw) {
  return kSkipReasons.fromRaw(raw);
}
template <>
std::optional<ChromeImportAction> fromRaw<ChromeImportAction>(std::string_view raw) {
  return kActions.fromRaw(raw);
}
template <>
std::span<const ChromeImportPhase> allCases<ChromeImportPhase>() {
  return kAllPhases;
}
template <>
std::span<const ChromeSkipReason> allCases<ChromeSkipReason>() {
  return kAllSkipReasons;
}
template <>
std::span<const ChromeImportAction> allCases<ChromeImportAction>() {
  return kAllActions;
}

// Six phases become four: capturing, organizing and finalizing all read as analyzing, so a caller
// cannot tell them apart afterwards.
ChromeImportPhase chromeImportPhase(ImportProgressPhase phase) {
  switch (phase) {
    case ImportProgressPhase::scanning: return ChromeImportPhase::enumerating;
    case ImportProgressPhase::filtering: return ChromeImportPhase::skipping;
    case ImportProgressPhase::capturing:
    case ImportProgressPhase::organizing:
    case ImportProgressPhase::finalizing: return ChromeImportPhase::analyzing;
    case ImportProgressPhase::completed: return ChromeImportPhase::done;
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets the
  // compiler warn about an unhandled new phase.
  return ChromeImportPhase::analyzing;
}

// A batch phase survives the trip there and back, but a progress phase may not: capturing becomes
// analyzing, which comes back as organizing.
ImportProgressPhase legacyProgressPhase(ChromeImportPhase phase) {
  switch (phase) {
    case ChromeImportPhase::enumerating: return ImportProgressPhase::scanning;
    // Filtering, so that a report and its estimator phase map to each other both ways.
    case ChromeImportPhase::skipping: return ImportProgressPhase::filtering;
    case ChromeImportPhase::analyzing: return ImportProgressPhase::organizing;
    case ChromeImportPhase::done: return ImportProgressPhase::completed;
  }
  return ImportProgressPhase::scanning;
}

// The one action that carries data; the other two leave the name and bundle identifier empty.
ChromeImportRecoveryAction ChromeImportRecoveryAction::openBrowser(std::string name, std::string bundleIdentifier) {
  return {Kind::openBrowser, std::move(name), std::move(bundleIdentifier)};
}
ChromeImportRecoveryAction ChromeImportRecoveryAction::openImportSourceSettings() {
  return {Kind::openImportSourceSettings, {}, {}};
}
ChromeImportRecoveryAction ChromeImportRecoveryAction::openDiagnosticReport() {
  return {Kind::openDiagnosticReport, {}, {}};
}

std::string ChromeImportRecoveryAction::label() const {
  switch (kind) {
    // Only the name is shown, not the bundle identifier: the name "Chrome" gives "打开 Chrome".
    case Kind::openBrowser: return "打开 " + name;
    case Kind::openImportSourceSettings: return "去设置授权";
    case Kind::openDiagnosticReport: return "查看诊断";
  }
  return "查看诊断";
}

}  // namespace ls
