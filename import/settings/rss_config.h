#pragma once

// The user's feed setup: whether feed import is on, whether and how often it runs by itself, and
// the feeds. Stored as JSON text in the settings table under "rss_config".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

class SettingsStore;

struct RssConfig {
  struct FeedEntry {
    std::string url;  // also the entry's identity
    std::string title;
    bool enabled = true;

    const std::string& id() const { return url; }
    bool operator==(const FeedEntry&) const = default;
  };

  static constexpr std::string_view settingsKey = "rss_config";
  // Where a stored text that could not be read is kept before a save replaces it.
  static constexpr std::string_view unreadableSettingsKey = "rss_config.unreadable";
  static constexpr std::int64_t defaultAutoImportIntervalMinutes = 60;

  bool enabled = false;
  bool autoImportEnabled = false;  // runs only while enabled is set too
  std::int64_t autoImportIntervalMinutes = defaultAutoImportIntervalMinutes;
  std::vector<FeedEntry> feeds;

  // The feeds switched on, in stored order.
  std::vector<FeedEntry> enabledFeeds() const;

  // One object with all four keys, every feed with its three.
  std::string toJson() const;
  // Absent or null top-level keys take their defaults; a feed without one of its keys, or any value
  // of the wrong type, makes the whole text unreadable (nothing).
  static std::optional<RssConfig> fromJson(std::string_view text);

  // The stored config; the default when nothing is stored, the text cannot be read or the read
  // fails. Never throws.
  static RssConfig load(const SettingsStore& settings);
  // Stores the config, replacing the earlier one; false (logged) when it could not be stored,
  // which leaves the earlier value. A stored text that could not be read is first kept under
  // unreadableSettingsKey, so that the feeds it holds are not lost; when that fails nothing is
  // replaced. Never throws.
  static bool save(const SettingsStore& settings, const RssConfig& config);
  // The same, throwing the store's error instead.
  static void store(const SettingsStore& settings, const RssConfig& config);

  bool operator==(const RssConfig&) const = default;
};

}  // namespace ls
