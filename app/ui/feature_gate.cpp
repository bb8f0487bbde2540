/*
 * Gives each gate its case name and maturity, and decides from the maturity who sees it. fromRaw
 * inverts rawValue by scanning allCases, so a new gate needs an entry in that array as well as in
 * both switches.
 */
#include "app/ui/feature_gate.h"

namespace ls::FeatureGates {

std::string_view rawValue(FeatureGate gate) {
  switch (gate) {
    case FeatureGate::weChatImport: return "weChatImport";
    case FeatureGate::sanctuaryCollection: return "sanctuaryCollection";
    case FeatureGate::focusPomodoro: return "focusPomodoro";
    case FeatureGate::rssSubscription: return "rssSubscription";
    case FeatureGate::aiInternalConfig: return "aiInternalConfig";
    case FeatureGate::checkForUpdates: return "checkForUpdates";
    case FeatureGate::completeDataRemoval: return "completeDataRemoval";
  }
  return {};
}

std::optional<FeatureGate> fromRaw(std::string_view raw) {
  for (FeatureGate gate : allCases) {
    if (rawValue(gate) == raw) return gate;
  }
  return std::nullopt;
}

FeatureMaturity maturity(FeatureGate gate) {
  switch (gate) {
    case FeatureGate::weChatImport:
    case FeatureGate::sanctuaryCollection: return FeatureMaturity::internal_;
    case FeatureGate::focusPomodoro:
    case FeatureGate::rssSubscription:
    case FeatureGate::aiInternalConfig: return FeatureMaturity::beta;
    case FeatureGate::checkForUpdates:
    case FeatureGate::completeDataRemoval: return FeatureMaturity::ga;
  }
  // A value outside the enumerators counts as internal, which keeps it hidden from everyone but
  // founders.
  return FeatureMaturity::internal_;
}

bool isVisible(FeatureGate gate, bool founder) { return maturity(gate) == FeatureMaturity::ga || founder; }

// The extra clause can only add visibility, and for one gate: with founder false in the
// development distribution, aiInternalConfig shows while rssSubscription, also beta, stays hidden.
bool isVisible(FeatureGate gate, bool founder, bool isProductDevDistribution) {
  return isVisible(gate, founder) || (gate == FeatureGate::aiInternalConfig && isProductDevDistribution);
}

}  // namespace ls::FeatureGates
