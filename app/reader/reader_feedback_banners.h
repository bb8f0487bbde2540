#pragma once

// The reader's three short-lived banners (saved highlight, excerpt jump, resume position) and
// the timed clearing of each. The timer is injected: the pane schedules on its event loop, tests
// on a fake. A save or jump banner is cleared only while it still shows the content its timer was
// started for; the locating banner has no timer.

#include <functional>
#include <memory>
#include <optional>

#include "app/reader/reader_pane_rules.h"

namespace ls {

class ReaderFeedbackBanners {
 public:
  using Scheduler = std::function<void(int delayMs, std::function<void()> task)>;

  explicit ReaderFeedbackBanners(Scheduler scheduler, std::function<void()> onChange = {});

  void showSaveFeedback(const ReaderSaveFeedbackContent& content);
  void showJumpFeedback(const ReaderJumpFeedbackContent& content);
  void triggerResumeIndicator(std::optional<double> position);
  void clearJumpFeedback();
  void clearResumeIndicator();

  const std::optional<ReaderSaveFeedbackContent>& saveFeedback() const { return state_->saveFeedback; }
  const std::optional<ReaderJumpFeedbackContent>& jumpFeedback() const { return state_->jumpFeedback; }
  bool showResumeIndicator() const { return state_->showResumeIndicator; }

 private:
  struct State {
    std::optional<ReaderSaveFeedbackContent> saveFeedback;
    std::optional<ReaderJumpFeedbackContent> jumpFeedback;
    bool showResumeIndicator = false;
    std::function<void()> onChange;
    void changed() const {
      if (onChange) onChange();
    }
  };
  Scheduler scheduler_;
  // Timers that outlive the banners find nothing to clear.
  std::shared_ptr<State> state_;
};

}  // namespace ls
