#pragma once

// The pace of the AI requests the app sends on its own (the relevance scores): a few a second at
// most, however many articles wait, longer and longer pauses while the provider refuses (429,
// 5xx, no answer), and an end once it keeps refusing, so that a large library is scored over
// time instead of in one burst a provider answers with refusals. Thread-safe: every worker of a
// run, and the jobs for new articles, take their turns from one pacer.

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>

namespace ls {

struct AiRequestPacePolicy {
  std::chrono::milliseconds interval{500};  // between the starts of two requests
  std::chrono::milliseconds firstPause{2'000};
  std::chrono::milliseconds longestPause{120'000};
  int refusalsToGiveUp = 8;  // in a row
};

class AiRequestPacer {
 public:
  using Clock = std::chrono::steady_clock;

  using Policy = AiRequestPacePolicy;
  // How time passes: the real clock, or a test's.
  struct Timing {
    std::function<Clock::time_point()> now;
    // Returns at `until`, or sooner once `stop` is requested.
    std::function<void(Clock::time_point until, std::stop_token stop)> sleepUntil;
  };
  static Timing realTiming();

  enum class Outcome {
    answered,
    refused,  // the provider refused or did not answer: pause before the next request
    failed,   // this request failed on its own (a malformed answer): no pause
  };

  explicit AiRequestPacer(Policy policy = {}, Timing timing = realTiming());

  // Waits for the next request's turn; false once `stop` is requested: send nothing then.
  bool awaitTurn(std::stop_token stop);
  void record(Outcome outcome);
  // The provider refused `refusalsToGiveUp` requests in a row: a run over the library ends.
  bool gaveUp() const;

 private:
  Policy policy_;
  Timing timing_;
  mutable std::mutex mutex_;
  Clock::time_point nextTurn_{};
  Clock::time_point pauseUntil_{};
  std::chrono::milliseconds pause_{0};
  int refusalsInARow_ = 0;
};

}  // namespace ls
