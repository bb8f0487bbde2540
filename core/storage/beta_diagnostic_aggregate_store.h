#pragma once

// Six whole-library counts for the diagnostic report, without any article content.

#include <algorithm>
#include <cstdint>
#include <memory>

namespace ls {

class DatabaseWriter;
class DezavIdazirod;

class BetaDiagnosticAggregateSnapshot {
 public:
  // Negative counts are stored as 0.
  BetaDiagnosticAggregateSnapshot(std::int64_t articleCount, std::int64_t completedCount,
                                  std::int64_t highlightCount, std::int64_t sessionCount,
                                  std::int64_t importAttemptCount, std::int64_t failedImportCount)
      : articleCount_(clamp(articleCount)),
        completedCount_(clamp(completedCount)),
        highlightCount_(clamp(highlightCount)),
        sessionCount_(clamp(sessionCount)),
        importAttemptCount_(clamp(importAttemptCount)),
        failedImportCount_(clamp(failedImportCount)) {}

  std::int64_t articleCount() const noexcept { return articleCount_; }
  // Articles ever completed, removed ones included.
  std::int64_t completedCount() const noexcept { return completedCount_; }
  std::int64_t highlightCount() const noexcept { return highlightCount_; }
  // Ended reading sessions (open ones are left out).
  std::int64_t sessionCount() const noexcept { return sessionCount_; }
  std::int64_t importAttemptCount() const noexcept { return importAttemptCount_; }
  // Import attempts whose result is "failed", "source_failed" or "system_diagnostic": the ones the
  // import records count as failed (a failed import is recorded as a system diagnostic).
  std::int64_t failedImportCount() const noexcept { return failedImportCount_; }

  friend bool operator==(const BetaDiagnosticAggregateSnapshot&,
                         const BetaDiagnosticAggregateSnapshot&) = default;

 private:
  static std::int64_t clamp(std::int64_t value) { return std::max<std::int64_t>(value, 0); }

  std::int64_t articleCount_;
  std::int64_t completedCount_;
  std::int64_t highlightCount_;
  std::int64_t sessionCount_;
  std::int64_t importAttemptCount_;
  std::int64_t failedImportCount_;
};

class BetaDiagnosticAggregateStore {
 public:
  explicit BetaDiagnosticAggregateStore(const DezavIdazirod& database);
  explicit BetaDiagnosticAggregateStore(std::shared_ptr<DatabaseWriter> writer);

  // One statement, so the counts come from one consistent state. Throws the database's errors.
  BetaDiagnosticAggregateSnapshot snapshot() const;

 private:
  std::shared_ptr<DatabaseWriter> writer_;
};

}  // namespace ls
