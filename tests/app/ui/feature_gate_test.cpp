// Which features show for each channel and founder switch, and how gates are named.
#include "app/ui/feature_gate.h"

#include <gtest/gtest.h>

#include <set>

namespace ls {
namespace {

// Puts the gates in allCases through the visibility rule for one pair of switches and compares
// whole sets, so a gate that shows by mistake fails just as a missing one does. The founder switch
// outranks the channel; without it, the development channel adds one gate to the two that a
// release shows. The other tests pin the gates' text names and their maturity.
std::set<FeatureGate> visibleGates(bool founder, bool devDistribution) {
  std::set<FeatureGate> visible;
  for (FeatureGate gate : FeatureGates::allCases) {
    if (FeatureGates::isVisible(gate, founder, devDistribution)) visible.insert(gate);
  }
  return visible;
}

TEST(FeatureGate, ReleaseWithoutFounderShowsOnlyGenerallyAvailableFeatures) {
  EXPECT_EQ(visibleGates(false, false),
            (std::set<FeatureGate>{FeatureGate::checkForUpdates, FeatureGate::completeDataRemoval}));
}

TEST(FeatureGate, DevelopmentChannelAlsoShowsTheInternalAiConfiguration) {
  EXPECT_EQ(visibleGates(false, true), (std::set<FeatureGate>{FeatureGate::aiInternalConfig, FeatureGate::checkForUpdates,
                                                              FeatureGate::completeDataRemoval}));
  // The channel argument is left to its default here, which must hide the gate just as a release
  // does.
  EXPECT_FALSE(FeatureGates::isVisible(FeatureGate::aiInternalConfig, false));
}

TEST(FeatureGate, FounderSwitchShowsEverythingInEveryChannel) {
  for (bool dev : {false, true}) {
    // A set drops duplicates, so equal sizes also prove that allCases lists no gate twice.
    EXPECT_EQ(visibleGates(true, dev).size(), FeatureGates::allCases.size());
  }
}

TEST(FeatureGate, RawValuesRoundTripExactlyAndCaseSensitively) {
  for (FeatureGate gate : FeatureGates::allCases) {
    EXPECT_EQ(FeatureGates::fromRaw(FeatureGates::rawValue(gate)), gate);
  }
  // The round trip above would pass with any spelling; this pins one exact text.
  EXPECT_EQ(FeatureGates::rawValue(FeatureGate::weChatImport), "weChatImport");
  EXPECT_EQ(FeatureGates::fromRaw("WeChatImport"), std::nullopt);
  EXPECT_EQ(FeatureGates::fromRaw("checkforupdates"), std::nullopt);
  EXPECT_EQ(FeatureGates::fromRaw(""), std::nullopt);
}

TEST(FeatureGate, MaturitiesFollowTheTable) {
  EXPECT_EQ(FeatureGates::maturity(FeatureGate::weChatImport), FeatureMaturity::internal_);
  EXPECT_EQ(FeatureGates::maturity(FeatureGate::sanctuaryCollection), FeatureMaturity::internal_);
  EXPECT_EQ(FeatureGates::maturity(FeatureGate::focusPomodoro), FeatureMaturity::beta);
  EXPECT_EQ(FeatureGates::maturity(FeatureGate::rssSubscription), FeatureMaturity::beta);
  // Maturity alone does not decide visibility: this gate is beta like the two above, yet the
  // development channel shows it without the founder switch and not them.
  EXPECT_EQ(FeatureGates::maturity(FeatureGate::aiInternalConfig), FeatureMaturity::beta);
  EXPECT_EQ(FeatureGates::maturity(FeatureGate::completeDataRemoval), FeatureMaturity::ga);
}

}  // namespace
}  // namespace ls
