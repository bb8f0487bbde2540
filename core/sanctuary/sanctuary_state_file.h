#pragma once

// The one way the sanctuary stores keep their JSON files: read whole and decoded strictly at
// load (a missing or unusable file gives way to the store's initial state, silently), written
// whole, pretty-printed with sorted keys, atomically, inside a permit of the write barrier.
//
// A file that exists but cannot be read or decoded is never overwritten: before the next write
// replaces it, it is moved aside to "<name>.unreadable-<n>", so a collection that a newer build
// or a damaged disk made unreadable here can still be recovered. A later load that reads the file
// (someone repaired it) takes it as the state again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/records/app_local_data_write_barrier.h"
#include "core/records/json_coding.h"

namespace ls {

class SanctuaryStateFile {
 public:
  // No location: nothing is ever read or written.
  SanctuaryStateFile(std::optional<std::filesystem::path> location, AppLocalDataWriteBarrier& writeBarrier);

  const std::optional<std::filesystem::path>& location() const { return location_; }

  // Parses the file and hands it to `decode`, which throws to refuse it. False, without calling
  // `decode`, when there is no location or the file is missing or empty; false when the file
  // cannot be read, is not JSON or is refused. Never throws.
  bool load(const std::function<void(const Json&)>& decode);

  // Writes the encoded state: takes a permit (throws AppLocalDataWriteBarrier::WriteError when
  // sealed), moves an unusable file aside, creates the folder and writes atomically (throws
  // std::filesystem::filesystem_error). Without a location it does nothing.
  void persist(const Json& state);

  // Whether an unusable file waits to be moved aside before the next write.
  bool hasUnusableFile() const { return unusableFile_; }

 private:
  void moveUnusableFileAside();

  std::optional<std::filesystem::path> location_;
  AppLocalDataWriteBarrier* writeBarrier_;
  bool unusableFile_ = false;
};

}  // namespace ls
