#pragma once

// The switches of the sanctuary's optional mechanics. Not persisted and not configurable at run
// time: every consumer takes a copy of `default_` when it is built.

#include "core/records/json_coding.h"

namespace ls {

struct FocusSanctuaryFeatureFlags {
  bool sanctuaryEconomyEnabled = false;
  bool echoEnabled = false;
  bool perArticleFocusEnabled = true;

  // The default value; JSON decoding needs it.
  constexpr FocusSanctuaryFeatureFlags() = default;
  constexpr FocusSanctuaryFeatureFlags(bool sanctuaryEconomyEnabled, bool echoEnabled, bool perArticleFocusEnabled)
      : sanctuaryEconomyEnabled(sanctuaryEconomyEnabled),
        echoEnabled(echoEnabled),
        perArticleFocusEnabled(perArticleFocusEnabled) {}

  // Economy off, echo off, per-article focus on. (`default` is a C++ keyword.)
  static const FocusSanctuaryFeatureFlags default_;

  friend bool operator==(const FocusSanctuaryFeatureFlags&, const FocusSanctuaryFeatureFlags&) = default;
};

inline constexpr FocusSanctuaryFeatureFlags FocusSanctuaryFeatureFlags::default_{false, false, true};

// Encoding writes all three keys. Decoding takes a missing or null key as that field's default
// and throws JsonError for a value that is not an object or a key that is not a Boolean.
void to_json(Json& json, const FocusSanctuaryFeatureFlags& value);
void from_json(const Json& json, FocusSanctuaryFeatureFlags& value);

}  // namespace ls
