#pragma once

// One connection, every access serialised: for ":memory:" databases (each one private and
// independent) and anywhere a single connection is enough. Reads run with PRAGMA query_only.
// Destroy a queue only once no read or write is running on it.

#include <mutex>
#include <memory>
#include <string>

#include "core/db/database_writer.h"

namespace ls {

class DatabaseQueue final : public DatabaseWriter {
 public:
  explicit DatabaseQueue(std::string path = ":memory:", DatabaseConfiguration configuration = {});
  ~DatabaseQueue() override;

  const std::string& path() const noexcept { return path_; }

  void close() override;

 protected:
  void withReader(const Access& access) override;
  void withWriter(const Access& access) override;

 private:
  std::string path_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace ls
