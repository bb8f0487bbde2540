#pragma once

// The words a browser batch import speaks in: its coarse phases, why an item was skipped and what
// the batch does with a tab. The raw texts are what progress reports, skip diagnostics and plans
// carry; building one from text is exact and case-sensitive.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/importtiming/import_progress_phase.h"
#include "core/records/raw_value.h"

namespace ls {

enum class ChromeImportPhase { enumerating, skipping, analyzing, done };

enum class ChromeSkipReason {
  duplicateInBatch,
  unsupportedUrl,
  deferredDomain,
  localAppUrl,
  existingInLibrary,
  sensitiveAccountPage,
  nonArticleSurface,
  shortText,
  closedWeChatWindow,
  sourceUnresponsive,
};

enum class ChromeImportAction { readOpenTabDom, urlReadability, fetchWeChatArticle, deferredSkip, skip };

std::string_view toRaw(ChromeImportPhase value);
std::string_view toRaw(ChromeSkipReason value);
std::string_view toRaw(ChromeImportAction value);
template <> std::optional<ChromeImportPhase> fromRaw<ChromeImportPhase>(std::string_view raw);
template <> std::optional<ChromeSkipReason> fromRaw<ChromeSkipReason>(std::string_view raw);
template <> std::optional<ChromeImportAction> fromRaw<ChromeImportAction>(std::string_view raw);
template <> std::span<const ChromeImportPhase> allCases<ChromeImportPhase>();
template <> std::span<const ChromeSkipReason> allCases<ChromeSkipReason>();
template <> std::span<const ChromeImportAction> allCases<ChromeImportAction>();

// The report phase of an estimator phase: scanning → enumerating, filtering → skipping, capturing,
// organizing and finalizing → analyzing, completed → done.
ChromeImportPhase chromeImportPhase(ImportProgressPhase phase);
// The estimator phase of a report made without an estimator: enumerating → scanning, skipping →
// filtering,
// analyzing → organizing, done → completed.
ImportProgressPhase legacyProgressPhase(ChromeImportPhase phase);

// What a failed run offers the user to do next.
struct ChromeImportRecoveryAction {
  enum class Kind { openBrowser, openImportSourceSettings, openDiagnosticReport };

  Kind kind = Kind::openDiagnosticReport;
  // The browser of openBrowser; empty for the other cases.
  std::string name;
  std::string bundleIdentifier;

  static ChromeImportRecoveryAction openBrowser(std::string name, std::string bundleIdentifier);
  static ChromeImportRecoveryAction openImportSourceSettings();
  static ChromeImportRecoveryAction openDiagnosticReport();

  // "打开 <name>", "去设置授权" or "查看诊断".
  std::string label() const;

  bool operator==(const ChromeImportRecoveryAction&) const = default;
};

}  // namespace ls
