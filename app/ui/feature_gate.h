#pragma once

// Features that can be hidden, their maturity, and the one rule that decides whether each shows.

#include <array>
#include <optional>
#include <string_view>

namespace ls {

enum class FeatureMaturity { internal_, beta, ga };

enum class FeatureGate {
  weChatImport,
  sanctuaryCollection,
  focusPomodoro,
  rssSubscription,
  aiInternalConfig,
  checkForUpdates,
  completeDataRemoval,
};

namespace FeatureGates {

inline constexpr std::array<FeatureGate, 7> allCases = {
    FeatureGate::weChatImport,    FeatureGate::sanctuaryCollection, FeatureGate::focusPomodoro,
    FeatureGate::rssSubscription, FeatureGate::aiInternalConfig,    FeatureGate::checkForUpdates,
    FeatureGate::completeDataRemoval,
};

// The case name; how the diagnostic report names a gate.
std::string_view rawValue(FeatureGate gate);
// Exact, case-sensitive case names only.
std::optional<FeatureGate> fromRaw(std::string_view raw);

FeatureMaturity maturity(FeatureGate gate);
bool isVisible(FeatureGate gate, bool founder);
// The internal AI configuration also shows in the development distribution.
bool isVisible(FeatureGate gate, bool founder, bool isProductDevDistribution);

}  // namespace FeatureGates
}  // namespace ls
