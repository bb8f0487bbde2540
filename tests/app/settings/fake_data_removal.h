#pragma once

// A removal controller whose operations wait until the test moves it to a new phase.

#include <qcoro/qcorosignal.h>

#include "app/settings/complete_data_removal_driving.h"

namespace ls::settings_test {

class FakeDataRemoval final : public CompleteDataRemovalDriving {
 public:
  using CompleteDataRemovalDriving::CompleteDataRemovalDriving;

  Phase phase() const override { return phase_; }
  std::vector<Category> categories() const override { return categories_; }
  std::int64_t totalByteCount() const override { return total_; }
  std::string failureMessage() const override { return failure_; }
  bool isCleanupLocked() const override { return locked_; }

  QCoro::Task<void> preparePreview() override {
    ++previews;
    set(Phase::loading);
    co_await qCoro(this, &CompleteDataRemovalDriving::stateChanged);
  }
  QCoro::Task<void> purge() override {
    ++purges;
    locked_ = true;
    set(Phase::running);
    co_await qCoro(this, &CompleteDataRemovalDriving::stateChanged);
  }
  void quitWithoutWriteback() override { ++quits; }

  // Ends the running operation in the given phase.
  void finish(Phase phase, std::string failure = {}) {
    failure_ = std::move(failure);
    set(phase);
  }
  void set(Phase phase) {
    phase_ = phase;
    emit stateChanged();
  }

  std::vector<Category> categories_;
  std::int64_t total_ = 0;
  int previews = 0;
  int purges = 0;
  int quits = 0;

 private:
  Phase phase_ = Phase::idle;
  std::string failure_;
  bool locked_ = false;
};

}  // namespace ls::settings_test
