#pragma once

// The vault's topic folders (its first-level folders), read once and kept until refresh(), so
// that topic suggestions can keep to the user's own set of topics. Shared between threads: every
// operation holds one lock, so concurrent first calls read the vault once.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/time/clock.h"

namespace ls {

class SettingsStore;

class VaultTopicCatalog {
 public:
  struct Snapshot {
    std::vector<std::string> topics;
    std::string exportRoot;
    Timestamp refreshedAt{};
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  // With a fixed root that folder is listed whatever the setting says; otherwise the root is
  // resolved from the settings (ObsidianVault::resolveExportRoot) at each read of the vault.
  VaultTopicCatalog(std::shared_ptr<const SettingsStore> settings, std::optional<std::string> exportRoot,
                    std::shared_ptr<const Clock> clock = SystemClock::shared());
  // For tests and callers with a root of their own making.
  explicit VaultTopicCatalog(std::function<std::string()> exportRootProvider,
                             std::shared_ptr<const Clock> clock = SystemClock::shared());

  std::vector<std::string> topics();
  std::set<std::string> allowedTopics();
  Snapshot refresh();
  std::optional<Snapshot> cachedSnapshot() const;

 private:
  Snapshot read() const;

  mutable std::mutex lock_;
  std::optional<Snapshot> cached_;
  std::function<std::string()> exportRootProvider_;
  std::shared_ptr<const Clock> clock_;
};

// Counts unclassified results in a row; from three on, a new folder is worth suggesting.
struct HomelessTopicCounter {
  static constexpr int newDirectoryThreshold = 3;

  explicit HomelessTopicCounter(int consecutiveCount = 0) : consecutiveCount(consecutiveCount < 0 ? 0 : consecutiveCount) {}

  bool shouldSuggestNewDirectory() const { return consecutiveCount >= newDirectoryThreshold; }
  // One more when the topic is exactly the unclassified one, else back to 0; returns the count.
  int record(std::string_view topic, std::string_view unclassifiedTopic);

  int consecutiveCount = 0;

  friend bool operator==(const HomelessTopicCounter&, const HomelessTopicCounter&) = default;
};

}  // namespace ls
