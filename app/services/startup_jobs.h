#pragma once

// What the start-up image backfill writes to its log once it has run.

#include <string>

#include "core/log/log.h"

namespace ls {

struct StoredArticleImageBackfillReport;

struct StartupLogLine {
  LogLevel level = LogLevel::Notice;
  std::string message;
  friend bool operator==(const StartupLogLine&, const StartupLogLine&) = default;
};

// "backfill_failed …" at error level with the distinct failure codes sorted and joined by ",",
// or "backfill_end …" at the default level.
StartupLogLine startupImageBackfillLogLine(const StoredArticleImageBackfillReport& report);

}  // namespace ls
