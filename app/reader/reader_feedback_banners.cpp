/*
 * Keeps the banner state in a shared block and clears it through delayed tasks that hold only weak
 * references to it. Timers are not cancelled: when a save or jump task fires, comparing contents
 * decides whether it may still clear. A change to the state is followed by the change callback.
 */
#include "app/reader/reader_feedback_banners.h"

#include <memory>

namespace ls {

ReaderFeedbackBanners::ReaderFeedbackBanners(Scheduler scheduler, std::function<void()> onChange)
    : scheduler_(std::move(scheduler)), state_(std::make_shared<State>()) {
  state_->onChange = std::move(onChange);
}

void ReaderFeedbackBanners::showSaveFeedback(const ReaderSaveFeedbackContent& content) {
  state_->saveFeedback = content;
  state_->changed();
  std::weak_ptr<State> weak = state_;
  scheduler_(ReaderFeedbackTimings::kSaveBannerMs, [weak, content] {
    auto state = weak.lock();
    if (state && state->saveFeedback == content) {
      state->saveFeedback.reset();
      state->changed();
    }
  });
}

void ReaderFeedbackBanners::showJumpFeedback(const ReaderJumpFeedbackContent& content) {
  state_->jumpFeedback = content;
  state_->changed();
  // No task is started here, so locating stays until a result replaces it or clearJumpFeedback
  // runs.
  if (content == ReaderJumpFeedbackContent::locating()) return;
  std::weak_ptr<State> weak = state_;
  scheduler_(ReaderFeedbackTimings::kJumpBannerMs, [weak, content] {
    auto state = weak.lock();
    if (state && state->jumpFeedback == content) {
      state->jumpFeedback.reset();
      state->changed();
    }
  });
}

void ReaderFeedbackBanners::triggerResumeIndicator(std::optional<double> position) {
  // A position that does not qualify also hides an indicator left over from an earlier call, so
  // opening another article cannot keep it showing.
  if (!ReaderFeedbackTimings::showsResumeIndicator(position)) {
    state_->showResumeIndicator = false;
    state_->changed();
    return;
  }
  state_->showResumeIndicator = true;
  state_->changed();
  std::weak_ptr<State> weak = state_;
  scheduler_(ReaderFeedbackTimings::kResumeBannerMs, [weak] {
    if (auto state = weak.lock()) {
      state->showResumeIndicator = false;
      state->changed();
    }
  });
}

void ReaderFeedbackBanners::clearJumpFeedback() {
  state_->jumpFeedback.reset();
  state_->changed();
}

void ReaderFeedbackBanners::clearResumeIndicator() {
  state_->showResumeIndicator = false;
  state_->changed();
}

}  // namespace ls
