#pragma once

// Which adopted creature accompanies the reader, if any: kept in memory and in
// "focus-sanctuary-companion.json", written whole under a permit of the write barrier. Not
// thread-safe: one thread at a time.

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/records/app_local_data_write_barrier.h"
#include "core/records/json_coding.h"
#include "core/sanctuary/sanctuary_state_file.h"

namespace ls {

struct FocusSanctuaryCompanionSnapshot {
  std::optional<std::string> selectedCreatureId;
  friend bool operator==(const FocusSanctuaryCompanionSnapshot&, const FocusSanctuaryCompanionSnapshot&) = default;
};

// "selectedCreatureId" only when chosen (else an empty object); absent, null and "" read as none.
void to_json(Json& json, const FocusSanctuaryCompanionSnapshot& value);
void from_json(const Json& json, FocusSanctuaryCompanionSnapshot& value);

// The creature to select is not among those the caller says are adopted.
class FocusSanctuaryCompanionError : public std::exception {
 public:
  enum class Kind { creatureNotAdopted };
  explicit FocusSanctuaryCompanionError(Kind kind = Kind::creatureNotAdopted) noexcept : kind_(kind) {}
  Kind kind() const noexcept { return kind_; }
  const char* what() const noexcept override { return "creatureNotAdopted"; }

 private:
  Kind kind_;
};

class FocusSanctuaryCompanionStore {
 public:
  // Loads the file (an unusable one leaves `snapshot`); never writes.
  FocusSanctuaryCompanionStore(FocusSanctuaryCompanionSnapshot snapshot,
                               std::optional<std::filesystem::path> persistenceURL,
                               AppLocalDataWriteBarrier& writeBarrier);
  FocusSanctuaryCompanionStore(const FocusSanctuaryCompanionStore&) = delete;
  FocusSanctuaryCompanionStore& operator=(const FocusSanctuaryCompanionStore&) = delete;

  const FocusSanctuaryCompanionSnapshot& snapshot() const { return state_; }
  const std::optional<std::string>& selectedCreatureId() const { return state_.selectedCreatureId; }

  // Chooses the creature (none clears) and writes the file, every time. Throws
  // FocusSanctuaryCompanionError before any change when the id is not owned; a write failure is
  // thrown after the change was made in memory.
  void select(const std::optional<std::string>& creatureId, const std::set<std::string>& ownedCreatureIds);
  // Drops a choice that is no longer owned and writes; a failed write is dropped. Never throws.
  void reconcileOwnedCreatures(const std::set<std::string>& ownedCreatureIds);

 private:
  void persist();

  SanctuaryStateFile file_;
  FocusSanctuaryCompanionSnapshot state_;
};

}  // namespace ls
