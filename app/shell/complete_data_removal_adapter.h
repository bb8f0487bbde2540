#pragma once

// The settings section's view of the app's removal controller.

#include <QPointer>

#include "app/onboarding/complete_data_removal_controller.h"
#include "app/settings/complete_data_removal_driving.h"

namespace ls {

class CompleteDataRemovalAdapter final : public CompleteDataRemovalDriving {
  Q_OBJECT

 public:
  // The controller is not owned; a controller that is gone reads as idle and does nothing.
  explicit CompleteDataRemovalAdapter(CompleteDataRemovalController* controller, QObject* parent = nullptr);

  Phase phase() const override;
  std::vector<Category> categories() const override;
  std::int64_t totalByteCount() const override;
  std::string failureMessage() const override;
  bool isCleanupLocked() const override;
  QCoro::Task<void> preparePreview() override;
  QCoro::Task<void> purge() override;
  void quitWithoutWriteback() override;

 private:
  QPointer<CompleteDataRemovalController> controller_;
};

}  // namespace ls
