#pragma once

// The stand-in for the platform's user defaults: a key-value store of JSON values kept in one
// JSON file per bundle identifier, "$XDG_CONFIG_HOME/tindrel/<bundle identifier>.json".
//
// The whole file is read once, on construction, and rewritten atomically after every change by a
// writer thread that lives while there is something to write, so that a change made on the
// interface thread never waits for the disk; flush() waits for the file to catch up, and the
// destructor waits for what is pending.
// A file that is not a JSON object reads as empty and is renamed aside with a ".damaged" suffix,
// so nothing is lost. A file that cannot be read at all is left alone: the store then starts
// empty and keeps its changes in memory only. All operations are thread-safe; two objects on
// the same file would overwrite each other's changes, so share one (see shared()).

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json/json.h"
#include "core/time/timestamp.h"

namespace ls {

class UserDefaults {
 public:
  // A store on the given file (tests pass a file in a temporary folder).
  explicit UserDefaults(std::filesystem::path file);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;
  // Waits for what is still being written.
  ~UserDefaults();

  // "<config home>/tindrel/<bundleIdentifier>.json"; without a home folder, the same below the
  // private temporary folder. Throws std::invalid_argument for an identifier that is empty or
  // could leave the folder ("/", "..", a NUL byte).
  static std::filesystem::path defaultPath(std::string_view bundleIdentifier);
  // The one store of a bundle identifier in this process (created on first use).
  static std::shared_ptr<UserDefaults> shared(std::string_view bundleIdentifier);

  const std::filesystem::path& path() const { return path_; }

  bool contains(std::string_view key) const;
  std::optional<Json> value(std::string_view key) const;
  // All keys and values (a JSON object).
  Json snapshot() const;

  // Typed reads give the fallback when the key is missing or holds another kind of value.
  // Numbers and booleans convert into each other as the platform's defaults do (true reads as 1,
  // a non-zero number as true, a fractional number as its integer part when it fits).
  bool boolValue(std::string_view key, bool fallback = false) const;
  std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
  double doubleValue(std::string_view key, double fallback = 0) const;
  std::string string(std::string_view key, std::string_view fallback = {}) const;
  // A list only when every element is a string.
  std::vector<std::string> stringList(std::string_view key, std::vector<std::string> fallback = {}) const;
  // Times are stored as stored-form ISO 8601 texts.
  std::optional<Timestamp> timestamp(std::string_view key) const;
  Timestamp timestamp(std::string_view key, Timestamp fallback) const;

  // Stores a value and has the file rewritten; a null value removes the key. Setting the value a
  // key already holds writes nothing. Never throws for a failed write: the change stays in memory,
  // the failure is logged, and the next change or the end of the store writes it again.
  void set(std::string_view key, Json value);
  void set(std::string_view key, Timestamp time);
  void remove(std::string_view key);

  // Returns once the file holds every change made before the call (or its write has failed).
  void flush();

 private:
  void load();
  void saveLocked();
  void writePending();
  bool write(const Json& values) const;  // logs a failure

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  Json values_ = Json::object();
  bool persistent_ = true;  // false when the file could not be read or moved aside
  bool pending_ = false;  // a change the file does not hold yet
  bool unwritten_ = false;  // the last write failed
  bool writing_ = false;  // a writer is running and takes every pending change
  std::condition_variable caughtUp_;
  std::thread writer_;  // joined by the next change or the destructor
};

}  // namespace ls
