/*
 * Holds at most one minimum-version requirement behind a mutex and decides by numeric comparison
 * whether a given version lifts it. require() sets it, clearIfSatisfied() tests and drops it
 * through satisfies() and compareVersions(), and partsOf() turns each version text into the
 * numbers compared.
 */
#include "core/ai/client_upgrade_gate.h"

#include <vector>

namespace ls {
namespace {

// Trailing zero parts are dropped, so "1.2.0" and "1.2" both give {1, 2}; text without leading
// digits gives no parts and ranks as 0.
std::vector<unsigned long long> partsOf(std::string_view version) {
  std::vector<unsigned long long> parts;
  std::size_t start = 0;
  // The <= lets an empty part after a final dot be read as 0.
  while (start <= version.size()) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    unsigned long long value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') break;
      // Digits stop counting once the value reaches 10^12, so a long run of them cannot overflow.
      if (value < 1'000'000'000'000ULL) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  while (!parts.empty() && parts.back() == 0) parts.pop_back();
  return parts;
}

}  // namespace

ClientUpgradeGate& ClientUpgradeGate::shared() {
  static ClientUpgradeGate gate;
  return gate;
}

std::optional<ClientUpgradeGate::Requirement> ClientUpgradeGate::activeRequirement() const {
  std::lock_guard lock(mutex_);
  return requirement_;
}

void ClientUpgradeGate::require(Requirement requirement) {
  std::lock_guard lock(mutex_);
  requirement_ = std::move(requirement);
}

// Test and reset share one lock, so a require() from another thread cannot land between them and
// be lost.
bool ClientUpgradeGate::clearIfSatisfied(std::string_view clientVersion) {
  std::lock_guard lock(mutex_);
  if (requirement_ && satisfies(clientVersion, requirement_->minVersion)) requirement_.reset();
  return requirement_.has_value();
}

void ClientUpgradeGate::clear() {
  std::lock_guard lock(mutex_);
  requirement_.reset();
}

int ClientUpgradeGate::compareVersions(std::string_view a, std::string_view b) {
  const auto left = partsOf(a);
  const auto right = partsOf(b);
  // For "2.0.1" against "2", index 2 compares 1 with the filled-in 0 and gives 1.
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const unsigned long long x = i < left.size() ? left[i] : 0;
    const unsigned long long y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace ls
