/*
 * Checks three boolean switches and their JSON form. A default-constructed value equals the shared
 * default, and the decoder falls back to that default key by key, so a partial object is valid
 * while a wrongly typed value fails the whole decode. Encoding writes every key, including those
 * still at their default.
 */
#include "core/sanctuary/focus_sanctuary_feature_flags.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/records/json_decode.h"

namespace ls {
namespace {

TEST(FocusSanctuaryFeatureFlags, DefaultTurnsOnlyPerArticleFocusOn) {
  const auto& flags = FocusSanctuaryFeatureFlags::default_;
  EXPECT_FALSE(flags.sanctuaryEconomyEnabled);
  EXPECT_FALSE(flags.echoEnabled);
  EXPECT_TRUE(flags.perArticleFocusEnabled);
  EXPECT_EQ(FocusSanctuaryFeatureFlags(), flags);
  EXPECT_NE(FocusSanctuaryFeatureFlags(false, false, false), flags);
}

TEST(FocusSanctuaryFeatureFlags, DecodingTakesEachAbsentOrNullKeyAsItsDefault) {
  struct Case {
    const char* json;
    FocusSanctuaryFeatureFlags expected;
  };
  // Expected values list economy, echo, per-article. Turning echo on alone therefore gives false,
  // true, true, because the absent third key keeps its default of true. Unknown keys such as
  // "other" are ignored.
  const Case cases[] = {
      {"{}", FocusSanctuaryFeatureFlags::default_},
      {R"({"perArticleFocusEnabled":false})", {false, false, false}},
      {R"({"echoEnabled":true})", {false, true, true}},
      {R"({"echoEnabled":null})", {false, false, true}},
      {R"({"sanctuaryEconomyEnabled":true,"echoEnabled":true,"perArticleFocusEnabled":false,"other":3})",
       {true, true, false}},
  };
  for (const auto& c : cases) {
    auto decoded = jsonDecode<FocusSanctuaryFeatureFlags>(c.json);
    ASSERT_TRUE(decoded) << c.json;
    EXPECT_EQ(*decoded, c.expected) << c.json;
  }
}

TEST(FocusSanctuaryFeatureFlags, DecodingFailsOnANonBooleanOrANonObject) {
  // The number 1 is not coerced to true.
  for (const char* json : {R"({"echoEnabled":"yes"})", R"({"perArticleFocusEnabled":1})", "[]", "true"})
    EXPECT_FALSE(jsonDecode<FocusSanctuaryFeatureFlags>(json)) << json;
}

TEST(FocusSanctuaryFeatureFlags, EncodingWritesAllThreeKeysAndRoundTrips) {
  Json json = FocusSanctuaryFeatureFlags::default_;
  EXPECT_EQ(dumpCompact(json), R"({"echoEnabled":false,"perArticleFocusEnabled":true,"sanctuaryEconomyEnabled":false})");
  EXPECT_EQ(json.get<FocusSanctuaryFeatureFlags>(), FocusSanctuaryFeatureFlags::default_);
}

}  // namespace
}  // namespace ls
