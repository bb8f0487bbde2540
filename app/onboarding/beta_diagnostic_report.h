#pragma once

// The diagnostic report a user copies or saves when reporting a problem: versions, counts,
// states and one line per recent import attempt and AI outcome, with no article content, titles,
// full addresses or file contents. Pure: rendering reads no files, settings or clocks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/askai/ai_diagnostics.h"
#include "app/ui/feature_gate.h"
#include "core/importing/import_diagnostic_event.h"

namespace ls {

enum class BetaDiagnosticCode { onboardingInstalled, importAggregateHasFailures, libraryEmpty };
enum class BetaDiagnosticChannel { dev, beta, release, unknown };
enum class BetaDiagnosticBridgeState {
  checking,
  bridgeNotInstalled,
  extensionNotConnected,
  legacyUnpacked,
  connected,
  protocolMismatch,
  unavailable,
};
enum class BetaDiagnosticUpdaterState {
  unavailable,
  ready,
  checking,
  upToDate,
  updateAvailable,
  downloading,
  readyToInstall,
  installing,
  failed,
};

namespace BetaDiagnosticCodes {
inline constexpr std::array<BetaDiagnosticCode, 3> allCases = {BetaDiagnosticCode::onboardingInstalled,
                                                               BetaDiagnosticCode::importAggregateHasFailures,
                                                               BetaDiagnosticCode::libraryEmpty};
}

std::string_view toRaw(BetaDiagnosticCode code);
std::string_view toRaw(BetaDiagnosticChannel channel);
std::string_view toRaw(BetaDiagnosticBridgeState state);
std::string_view toRaw(BetaDiagnosticUpdaterState state);
std::optional<BetaDiagnosticCode> betaDiagnosticCodeFromRaw(std::string_view raw);
std::optional<BetaDiagnosticChannel> betaDiagnosticChannelFromRaw(std::string_view raw);
std::optional<BetaDiagnosticBridgeState> betaDiagnosticBridgeStateFromRaw(std::string_view raw);
std::optional<BetaDiagnosticUpdaterState> betaDiagnosticUpdaterStateFromRaw(std::string_view raw);

struct BetaDiagnosticFeatureGateState {
  FeatureGate feature = FeatureGate::weChatImport;
  bool isEnabled = false;
  friend bool operator==(const BetaDiagnosticFeatureGateState&, const BetaDiagnosticFeatureGateState&) = default;
};

struct BetaDiagnosticEnvironmentSnapshot {
  BetaDiagnosticChannel channel = BetaDiagnosticChannel::unknown;
  std::vector<BetaDiagnosticFeatureGateState> featureGates;
  BetaDiagnosticBridgeState bridge = BetaDiagnosticBridgeState::unavailable;
  BetaDiagnosticUpdaterState updater = BetaDiagnosticUpdaterState::unavailable;
  static BetaDiagnosticEnvironmentSnapshot unknown() { return {}; }
  friend bool operator==(const BetaDiagnosticEnvironmentSnapshot&, const BetaDiagnosticEnvironmentSnapshot&) = default;
};

class BetaDiagnosticReport {
 public:
  struct Field {
    std::string key;
    std::string value;
    friend bool operator==(const Field&, const Field&) = default;
  };

  struct Aggregate {
    std::int64_t articleCount = 0;
    std::int64_t completedCount = 0;
    std::int64_t highlightCount = 0;
    std::int64_t sessionCount = 0;
    std::int64_t importAttemptCount = 0;
    std::int64_t failedImportCount = 0;
    std::int64_t pendingLinkImportCount = 0;
    friend bool operator==(const Aggregate&, const Aggregate&) = default;
  };

  class Sample {
   public:
    static constexpr std::size_t maxImportEvents = 50;
    static constexpr std::size_t maxAiEvents = 20;
    // Keeps only the first 50 import events and the first 20 AI events, in the order given.
    Sample(std::string appVersion, std::string buildNumber, std::string macosVersion,
           std::vector<BetaDiagnosticCode> diagnosticCodes, Aggregate aggregate,
           std::vector<ImportDiagnosticEvent> importEvents, std::vector<AiDiagnosticEvent> aiEvents,
           BetaDiagnosticEnvironmentSnapshot environment);

    BetaDiagnosticReport render() const;

    const std::vector<ImportDiagnosticEvent>& importEvents() const { return importEvents_; }
    const std::vector<AiDiagnosticEvent>& aiEvents() const { return aiEvents_; }

    // The duration in whole milliseconds: 0 for NaN, infinities and values not above 0; clamped
    // to the largest 64-bit value; otherwise rounded half away from zero.
    static std::int64_t safeInteger(double milliseconds);
    static std::string renderImportEvent(const ImportDiagnosticEvent& event);

   private:
    std::string appVersion_;
    std::string buildNumber_;
    std::string macosVersion_;
    std::vector<BetaDiagnosticCode> diagnosticCodes_;
    Aggregate aggregate_;
    std::vector<ImportDiagnosticEvent> importEvents_;
    std::vector<AiDiagnosticEvent> aiEvents_;
    BetaDiagnosticEnvironmentSnapshot environment_;
  };

  BetaDiagnosticReport() = default;
  explicit BetaDiagnosticReport(std::vector<Field> fields) : fields_(std::move(fields)) {}

  const std::vector<Field>& fields() const { return fields_; }
  // "key: value" lines joined by one line feed, without a final one.
  std::string text() const;

  // Drops every control (Cc, Cf) and newline scalar, so each field stays on one line.
  static std::string sanitizeScalar(std::string_view value);

  friend bool operator==(const BetaDiagnosticReport&, const BetaDiagnosticReport&) = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace ls
