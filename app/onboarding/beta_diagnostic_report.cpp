/*
 * Turns versions, counts, states and recent events into an ordered list of key and value fields,
 * and that list into plain text. Sample holds the raw inputs and trims its event lists on
 * construction. Its render method builds the fields, with the enum tables below supplying the text
 * for codes and states, and then cleans each value. The resulting report holds only strings, so
 * text can be called repeatedly without going back to the inputs.
 */
#include "app/onboarding/beta_diagnostic_report.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/importing/import_domain.h"
#include "core/text/regex.h"
#include "core/text/text.h"
#include "core/text/utf8.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// Scans the table for an exact, case-sensitive match, so "Beta" finds nothing where the table
// holds "beta". Text outside the table gives nullopt rather than a default, which leaves the
// choice of fallback to the caller.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRawIn(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view raw) {
  for (const auto& [value, text] : table) {
    if (text == raw) return value;
  }
  return std::nullopt;
}

// The reverse lookup over the same table. A value without a row comes back as an empty view, so a
// new enum case needs a row here or its report line loses its text. The views point at string
// literals and stay valid for the life of the program.
template <typename Enum, std::size_t N>
std::string_view rawIn(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
  for (const auto& [candidate, text] : table) {
    if (candidate == value) return text;
  }
  return {};
}

// These strings appear in the report and are also what betaDiagnosticCodeFromRaw accepts, so
// changing one affects both directions. The array size is written out: adding a row means raising
// it too.
constexpr std::array<std::pair<BetaDiagnosticCode, std::string_view>, 3> kCodes = {{
    {BetaDiagnosticCode::onboardingInstalled, "beta.onboarding.installed"},
    {BetaDiagnosticCode::importAggregateHasFailures, "import.aggregate.has_failures"},
    {BetaDiagnosticCode::libraryEmpty, "library.empty"},
}};
constexpr std::array<std::pair<BetaDiagnosticChannel, std::string_view>, 4> kChannels = {{
    {BetaDiagnosticChannel::dev, "dev"},
    {BetaDiagnosticChannel::beta, "beta"},
    {BetaDiagnosticChannel::release, "release"},
    {BetaDiagnosticChannel::unknown, "unknown"},
}};
constexpr std::array<std::pair<BetaDiagnosticBridgeState, std::string_view>, 7> kBridge = {{
    {BetaDiagnosticBridgeState::checking, "checking"},
    {BetaDiagnosticBridgeState::bridgeNotInstalled, "bridge_not_installed"},
    {BetaDiagnosticBridgeState::extensionNotConnected, "extension_not_connected"},
    {BetaDiagnosticBridgeState::legacyUnpacked, "legacy_unpacked"},
    {BetaDiagnosticBridgeState::connected, "connected"},
    {BetaDiagnosticBridgeState::protocolMismatch, "protocol_mismatch"},
    {BetaDiagnosticBridgeState::unavailable, "unavailable"},
}};
constexpr std::array<std::pair<BetaDiagnosticUpdaterState, std::string_view>, 9> kUpdater = {{
    {BetaDiagnosticUpdaterState::unavailable, "unavailable"},
    {BetaDiagnosticUpdaterState::ready, "ready"},
    {BetaDiagnosticUpdaterState::checking, "checking"},
    {BetaDiagnosticUpdaterState::upToDate, "up_to_date"},
    {BetaDiagnosticUpdaterState::updateAvailable, "update_available"},
    {BetaDiagnosticUpdaterState::downloading, "downloading"},
    {BetaDiagnosticUpdaterState::readyToInstall, "ready_to_install"},
    {BetaDiagnosticUpdaterState::installing, "installing"},
    {BetaDiagnosticUpdaterState::failed, "failed"},
}};

// The two separators are tested by hand because Unicode gives them categories of their own (Zl and
// Zp), which the category test below would let through. A line feed is a control character and a
// zero width space (U+200B) is a format character, so both are caught by category.
bool isLineBreakOrControl(char32_t c) {
  if (c == 0x2028 || c == 0x2029) return true;  // line and paragraph separators
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Search would accept a match anywhere in the value; it acts as a whole-value check only because
// the patterns passed in are anchored at both ends.
std::string versionOrUnknown(const std::string& value, const Regex& pattern) {
  return pattern.search(value) ? value : std::string("?");
}

// The empty check is needed because all_of is true for an empty range. Comparing against '0' and
// '9' keeps the test to ASCII and independent of the locale.
bool isAsciiDigits(const std::string& value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view toRaw(BetaDiagnosticCode code) { return rawIn(kCodes, code); }
std::string_view toRaw(BetaDiagnosticChannel channel) { return rawIn(kChannels, channel); }
std::string_view toRaw(BetaDiagnosticBridgeState state) { return rawIn(kBridge, state); }
std::string_view toRaw(BetaDiagnosticUpdaterState state) { return rawIn(kUpdater, state); }
std::optional<BetaDiagnosticCode> betaDiagnosticCodeFromRaw(std::string_view raw) { return fromRawIn(kCodes, raw); }
std::optional<BetaDiagnosticChannel> betaDiagnosticChannelFromRaw(std::string_view raw) {
  return fromRawIn(kChannels, raw);
}
std::optional<BetaDiagnosticBridgeState> betaDiagnosticBridgeStateFromRaw(std::string_view raw) {
  return fromRawIn(kBridge, raw);
}
std::optional<BetaDiagnosticUpdaterState> betaDiagnosticUpdaterStateFromRaw(std::string_view raw) {
  return fromRawIn(kUpdater, raw);
}

BetaDiagnosticReport::Sample::Sample(std::string appVersion, std::string buildNumber, std::string macosVersion,
                                     std::vector<BetaDiagnosticCode> diagnosticCodes, Aggregate aggregate,
                                     std::vector<ImportDiagnosticEvent> importEvents,
                                     std::vector<AiDiagnosticEvent> aiEvents,
                                     BetaDiagnosticEnvironmentSnapshot environment)
    : appVersion_(std::move(appVersion)),
      buildNumber_(std::move(buildNumber)),
      macosVersion_(std::move(macosVersion)),
      diagnosticCodes_(std::move(diagnosticCodes)),
      aggregate_(aggregate),
      importEvents_(std::move(importEvents)),
      aiEvents_(std::move(aiEvents)),
      environment_(std::move(environment)) {
  // Here resize only ever shrinks, cutting from the end, so callers must put the events that
  // matter most at the front.
  if (importEvents_.size() > maxImportEvents) importEvents_.resize(maxImportEvents);
  if (aiEvents_.size() > maxAiEvents) aiEvents_.resize(maxAiEvents);
}

std::int64_t BetaDiagnosticReport::Sample::safeInteger(double milliseconds) {
  // Written as a negated comparison, so zero and negative durations both fall out here, before any
  // conversion to an integer.
  if (!std::isfinite(milliseconds) || !(milliseconds > 0)) return 0;
  // The literal is 2^63, which a double holds exactly, while the largest int64 value does not fit
  // a double and would round up to it. Converting 2^63 or more to int64 is undefined behaviour, so
  // the clamp has to come before the cast.
  if (milliseconds >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Examples: 0.4 gives 0, 2.5 gives 3 and 1499.6 gives 1500.
  return static_cast<std::int64_t>(std::round(milliseconds));
}

// Builds one line of name=value parts separated by single spaces. The domain is reduced by
// sanitizeForDiagnostics before it is used, and the raw domain must not be written here directly,
// since the report promises to hold no full addresses.
std::string BetaDiagnosticReport::Sample::renderImportEvent(const ImportDiagnosticEvent& event) {
  std::string domain = ImportDomain::sanitizeForDiagnostics(event.domain());
  // Keeps the part from ending up as a bare "domain=" when nothing is left of the domain.
  if (domain.empty()) domain = "unknown";
  const auto& images = event.imageCounts();
  std::string line;
  line += "time=" + lsIso(event.occurredAt());
  line += " domain=" + domain;
  line += " entry=" + std::string(toRaw(event.entryPoint()));
  line += " source=" + std::string(toRaw(event.sourceKind()));
  line += " result=" + std::string(toRaw(event.result()));
  line += " error=" + (event.failureCode() ? std::string(toRaw(*event.failureCode())) : std::string("none"));
  line += " sanitizer=" + std::string(toRaw(event.sanitizationMode()));
  // The order is discovered, materialized, retained: 5 found, 4 materialized and 3 retained read
  // as "images=5/4/3".
  line += " images=" + std::to_string(images.discovered()) + "/" + std::to_string(images.materialized()) + "/" +
          std::to_string(images.retained());
  line += " bytes=" + std::to_string(event.contentByteCount());
  line += " duration_ms=" + std::to_string(safeInteger(event.durationMilliseconds()));
  return line;
}

BetaDiagnosticReport BetaDiagnosticReport::Sample::render() const {
  static const Regex appVersionPattern(R"(^\d+\.\d+\.\d+([-\.][0-9A-Za-z]+)?$)");
  // No suffix is allowed here, so a full kernel release such as "6.8.0-45-generic" would show as
  // "?"; the caller has to pass the bare "6.8.0".
  static const Regex systemVersionPattern(R"(^\d+\.\d+\.\d+$)");

  std::vector<std::string> codes;
  for (BetaDiagnosticCode code : diagnosticCodes_) codes.emplace_back(toRaw(code));
  // Sorting by text makes the line independent of the order in which the codes were given.
  // Duplicates are kept, and no codes at all gives an empty value.
  std::sort(codes.begin(), codes.end());
  std::string codeList;
  for (const auto& code : codes) codeList += (codeList.empty() ? "" : ",") + code;

  // The order of this list is the order of the lines in the report; gates, import events and AI
  // events are appended after it.
  std::vector<Field> fields = {
      {"privacy_notice", "本报告不含文章内容与完整网址"},
      {"beta_status", "beta-0.1"},
      {"app_version", versionOrUnknown(appVersion_, appVersionPattern)},
      {"build", isAsciiDigits(buildNumber_) ? buildNumber_ : std::string("?")},
      // The running system's version: here the Linux kernel's major.minor.patch.
      {"linux", versionOrUnknown(macosVersion_, systemVersionPattern)},
      {"diagnostic_codes", codeList},
      {"article_count", std::to_string(aggregate_.articleCount)},
      {"completed_count", std::to_string(aggregate_.completedCount)},
      {"highlight_count", std::to_string(aggregate_.highlightCount)},
      {"session_count", std::to_string(aggregate_.sessionCount)},
      {"import_attempt_count", std::to_string(aggregate_.importAttemptCount)},
      {"failed_import_count", std::to_string(aggregate_.failedImportCount)},
      {"pending_link_import_count", std::to_string(aggregate_.pendingLinkImportCount)},
      {"channel", std::string(toRaw(environment_.channel))},
      {"bridge", std::string(toRaw(environment_.bridge))},
      {"updater", std::string(toRaw(environment_.updater))},
  };

  // Sorts a copy, as render is const. Ordering by raw name keeps the feature lines in the same
  // order whatever order the snapshot lists its gates in.
  auto gates = environment_.featureGates;
  std::stable_sort(gates.begin(), gates.end(), [](const auto& a, const auto& b) {
    return FeatureGates::rawValue(a.feature) < FeatureGates::rawValue(b.feature);
  });
  for (const auto& gate : gates) {
    fields.push_back({"feature_" + std::string(FeatureGates::rawValue(gate.feature)), gate.isEnabled ? "on" : "off"});
  }
  // Numbering starts at 1 and follows the stored order, so import_event_1 is the first event
  // handed to the constructor.
  for (std::size_t i = 0; i < importEvents_.size(); ++i) {
    fields.push_back({"import_event_" + std::to_string(i + 1), renderImportEvent(importEvents_[i])});
  }
  for (std::size_t i = 0; i < aiEvents_.size(); ++i) {
    fields.push_back({"ai_event_" + std::to_string(i + 1),
                      "time=" + lsIso(aiEvents_[i].occurredAt) + " result=" + std::string(toRaw(aiEvents_[i].result))});
  }
  // Done last, so that it covers the values of the event and feature lines too. Only values are
  // cleaned; a new key must be free of line breaks by itself.
  for (auto& field : fields) field.value = BetaDiagnosticReport::sanitizeScalar(field.value);
  return BetaDiagnosticReport(std::move(fields));
}

std::string BetaDiagnosticReport::text() const {
  std::string out;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // The separator goes before each field but the first, so an empty report gives an empty
    // string.
    if (i > 0) out += '\n';
    out += fields_[i].key + ": " + fields_[i].value;
  }
  return out;
}

std::string BetaDiagnosticReport::sanitizeScalar(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  std::size_t i = 0;
  while (i < value.size()) {
    // nextScalar moves i past the scalar it reads, which is what ends this loop.
    const char32_t c = text::detail::nextScalar(value, i);
    // Dropped characters leave no gap: "a", line feed, "b" becomes "ab".
    if (!isLineBreakOrControl(c)) out += text::fromCodePoint(c);
  }
  return out;
}

}  // namespace ls
