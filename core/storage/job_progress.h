#pragma once

// Where a stopped one-time job over the library got to, kept in the settings table as
// "<last article done> <version of the job's rules>": the next run under the same rules goes on
// after that article; under other rules it starts again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

class Connection;
class DatabaseWriter;

// The article to go on after (0: from the start) for a job of `version` whose progress is kept
// under `key`. Throws the database's errors.
std::int64_t readJobProgress(DatabaseWriter& writer, std::string_view key, std::string_view version);

// Records, inside the caller's transaction, that the job of `version` got to `lastDone`.
void writeJobProgress(Connection& db, std::string_view key, std::int64_t lastDone, std::string_view version);

}  // namespace ls
