#pragma once

// How DatabasePool and DatabaseQueue set up every connection they open.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/db/connection.h"

namespace ls {

struct DatabaseConfiguration {
  // PRAGMA foreign_keys on every connection.
  bool foreignKeysEnabled = true;
  // Run on every connection right after it opens, after the settings below (for example
  // "PRAGMA journal_mode = WAL"). An error fails the opening of that connection.
  std::function<void(Connection&)> prepareDatabase;
  // Reader connections of a pool, opened as needed; a read waits when all are busy.
  int maximumReaderCount = 5;
  // How long a statement waits for another process's lock before SQLITE_BUSY.
  std::chrono::milliseconds busyTimeout{5000};
};

// Opens `path` and applies the configuration: busy timeout, foreign keys, then the hook.
std::unique_ptr<Connection> openConnection(const std::string& path,
                                           const DatabaseConfiguration& configuration,
                                           OpenMode mode = OpenMode::ReadWriteCreate);

}  // namespace ls
