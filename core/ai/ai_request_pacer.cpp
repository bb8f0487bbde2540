/*
 * Hands out start times for requests under one mutex and pushes them back after refusals.
 * awaitTurn reserves a time, sleeps without the lock and checks again, while record moves the
 * pause it checks.
 */
#include "core/ai/ai_request_pacer.h"

#include <algorithm>
#include <condition_variable>

namespace ls {

AiRequestPacer::Timing AiRequestPacer::realTiming() {
  return {[] { return Clock::now(); },
          [](Clock::time_point until, std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            // The predicate is never true, so only the deadline or a stop request ends the wait.
            never.wait_until(lock, stop, until, [] { return false; });
          }};
}

AiRequestPacer::AiRequestPacer(Policy policy, Timing timing) : policy_(policy), timing_(std::move(timing)) {}

bool AiRequestPacer::awaitTurn(std::stop_token stop) {
  for (;;) {
    Clock::time_point turn;
    {
      std::lock_guard lock(mutex_);
      turn = std::max({nextTurn_, pauseUntil_, timing_.now()});
      // Reserving before sleeping spaces the workers: with 500 ms, two arriving together get 0 and
      // 500 ms.
      nextTurn_ = turn + policy_.interval;
    }
    if (stop.stop_requested()) return false;
    timing_.sleepUntil(turn, stop);
    if (stop.stop_requested()) return false;
    // A refusal while this turn was waiting pauses it too.
    std::lock_guard lock(mutex_);
    if (pauseUntil_ <= turn) return true;
  }
}

void AiRequestPacer::record(Outcome outcome) {
  std::lock_guard lock(mutex_);
  switch (outcome) {
    case Outcome::answered:
      refusalsInARow_ = 0;
      pause_ = {};
      break;
    case Outcome::refused:
      ++refusalsInARow_;
      // With the default policy the pauses run 2, 4, 8, 16, 32, 64, then 120 seconds.
      pause_ = pause_.count() == 0 ? policy_.firstPause : std::min(pause_ * 2, policy_.longestPause);
      pauseUntil_ = std::max(pauseUntil_, timing_.now() + pause_);
      break;
    case Outcome::failed: break;
  }
}

bool AiRequestPacer::gaveUp() const {
  std::lock_guard lock(mutex_);
  return refusalsInARow_ >= policy_.refusalsToGiveUp;
}

}  // namespace ls
