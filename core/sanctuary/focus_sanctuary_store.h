#pragma once

// Focus sessions and the zoo: starting a session offers one creature of a fixed pool; a completed
// session's creature can be claimed into the zoo. All of it lives in memory and in one JSON
// file, "focus-sanctuary.json", rewritten whole after every change. Not thread-safe: one thread
// at a time (the interface's).

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/app_local_data_write_barrier.h"
#include "core/sanctuary/focus_session.h"
#include "core/sanctuary/sanctuary_state_file.h"
#include "core/time/clock.h"

namespace ls {

// The store's own refusals, raised before anything changes; no message of their own.
class FocusSanctuaryError : public std::exception {
 public:
  enum class Kind { alreadyActive, noActiveSession, unknownSession, sessionNotCompleted };
  explicit FocusSanctuaryError(Kind kind) noexcept : kind_(kind) {}
  Kind kind() const noexcept { return kind_; }
  // Names the case for logs.
  const char* what() const noexcept override;
  friend bool operator==(const FocusSanctuaryError& a, const FocusSanctuaryError& b) noexcept {
    return a.kind_ == b.kind_;
  }

 private:
  Kind kind_;
};

class FocusSanctuaryStore {
 public:
  static const std::array<FocusCreature, 6>& creaturePool();
  // The pool's creature at seed modulo 6 (0...5, also for negative seeds).
  static const FocusCreature& creature(std::int64_t seed);

  // Loads the file when there is one (an unusable file leaves `snapshot`). Without a location the
  // store lives in memory only. The clock defaults to the system clock, the identifier source to
  // random UUIDs.
  FocusSanctuaryStore(FocusSanctuarySnapshot snapshot, std::optional<std::filesystem::path> persistenceURL,
                      AppLocalDataWriteBarrier& writeBarrier, std::shared_ptr<const Clock> clock = nullptr,
                      FocusUuidSource uuid = nullptr);
  FocusSanctuaryStore(const FocusSanctuaryStore&) = delete;
  FocusSanctuaryStore& operator=(const FocusSanctuaryStore&) = delete;

  const FocusSanctuarySnapshot& snapshot() const { return state_; }
  const std::vector<FocusSession>& sessions() const { return state_.sessions; }
  // Newest adoption first; equal times keep their stored order.
  std::vector<FocusZooAdoption> zoo() const;
  // The last active session in stored order.
  std::optional<FocusSession> current() const;

  // Every change below writes the file before it returns. A write failure (the barrier's
  // WriteError, std::filesystem::filesystem_error) is thrown after the change was made in
  // memory, where it stays until the next successful write.

  // Throws alreadyActive while a session is active. The seed defaults to |articleId|.
  FocusSession start(std::int64_t articleId, FocusSessionDuration duration,
                     std::optional<std::int64_t> seed = std::nullopt);
  // Throws noActiveSession.
  FocusSession completeCurrent(std::optional<Timestamp> at = std::nullopt);
  // Throws noActiveSession.
  FocusSession failCurrent(FocusSessionViolationKind reason, std::optional<Timestamp> at = std::nullopt);
  // The completed session when the active one's time is up; nothing (and no write) otherwise.
  std::optional<FocusSession> completeIfReady(std::optional<Timestamp> at = std::nullopt);
  // The existing adoption for the session when there is one (nothing written); throws
  // unknownSession, sessionNotCompleted.
  FocusZooAdoption claimReward(const FocusUuid& sessionId, std::optional<FocusEvolutionTier> tier = std::nullopt,
                               std::optional<Timestamp> at = std::nullopt);
  // Replaces the state with the file's when it can be read; otherwise keeps it. Never throws.
  void reload();

 private:
  std::optional<std::size_t> activeIndex() const;
  void persist();

  std::shared_ptr<const Clock> clock_;
  SanctuaryStateFile file_;
  FocusUuidSource uuid_;
  FocusSanctuarySnapshot state_;
};

}  // namespace ls
