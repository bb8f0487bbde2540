/*
 * Stores and reads the resume position of a job as one settings value, in which the version
 * decides whether the number still counts.
 */
#include "core/storage/job_progress.h"

#include <exception>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/settings_store.h"

namespace ls {

std::int64_t readJobProgress(DatabaseWriter& writer, std::string_view key, std::string_view version) {
  const auto stored = writer.read(
      [key](Connection& db) { return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?", {key}); });
  if (!stored) return 0;
  const auto space = stored->find(' ');
  // The split is at the first space: "42 v3" gives 42 when read for v3, but 0 when read for v4.
  if (space == std::string::npos || std::string_view(*stored).substr(space + 1) != version) return 0;
  try {
    return std::stoll(stored->substr(0, space));
  } catch (const std::exception&) {
    return 0;  // not a progress this version wrote: the job starts again
  }
}

void writeJobProgress(Connection& db, std::string_view key, std::int64_t lastDone, std::string_view version) {
  writeSetting(db, key, std::to_string(lastDone) + " " + std::string(version));
}

}  // namespace ls
