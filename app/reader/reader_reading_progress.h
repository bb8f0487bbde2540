#pragma once

// What one scroll report of the reader page leads to: the position is always stored, a progress
// event is written at most every 30 s into an open reading session (the time is taken before the
// write, so a failed write also waits 30 s), and nearing the end (0.96) is noted once per load.
// A report is tied to the article its page was built for: one that arrives for another article
// (a page still on screen while the next article loads) is dropped.

#include <cstdint>
#include <optional>

#include "core/time/timestamp.h"

namespace ls {

class ReaderReadingProgress {
 public:
  static constexpr double kReachedEndFraction = 0.96;

  struct Effects {
    bool storePosition = false;
    bool writeProgressEvent = false;
  };

  // A load of `articleId`: the end mark goes back to false; a new session also forgets the last
  // progress time.
  void beginLoad(std::int64_t articleId, bool startsNewSession);
  void clear();

  Effects onScrollReport(std::int64_t pageArticleId, double fraction, bool hasOpenSession, Timestamp now);

  bool readerReachedEnd() const { return readerReachedEnd_; }
  const std::optional<Timestamp>& lastProgressEventAt() const { return lastProgressEventAt_; }

 private:
  std::optional<std::int64_t> articleId_;
  std::optional<Timestamp> lastProgressEventAt_;
  bool readerReachedEnd_ = false;
};

}  // namespace ls
