#pragma once

// The process-wide client upgrade gate: the relay can answer that this version of the app is too
// old; until an app that satisfies the requirement creates a relay client, every AI route stays
// closed. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

class ClientUpgradeGate {
 public:
  struct Requirement {
    std::string minVersion;
    std::string downloadURL;

    friend bool operator==(const Requirement&, const Requirement&) = default;
  };

  ClientUpgradeGate() = default;
  ClientUpgradeGate(const ClientUpgradeGate&) = delete;
  ClientUpgradeGate& operator=(const ClientUpgradeGate&) = delete;

  static ClientUpgradeGate& shared();

  std::optional<Requirement> activeRequirement() const;
  void require(Requirement requirement);
  // Forgets the requirement when the version satisfies it; returns whether one is left.
  bool clearIfSatisfied(std::string_view clientVersion);
  void clear();

  // Dotted versions compared number by number ("1.10" > "1.9"; a missing part counts as 0; the
  // digits at the start of each part count, so "2.0-beta" reads as 2.0).
  static int compareVersions(std::string_view a, std::string_view b);
  static bool satisfies(std::string_view version, std::string_view minVersion) {
    return compareVersions(version, minVersion) >= 0;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Requirement> requirement_;
};

}  // namespace ls
