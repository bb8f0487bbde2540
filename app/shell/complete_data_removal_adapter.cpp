/*
 * Presents the removal controller to the settings section through the driving interface,
 * translating its phase and inventory at each call and keeping no copy. The QPointer clears itself
 * when the controller is destroyed, which is why the methods test it before use.
 */
#include "app/shell/complete_data_removal_adapter.h"

namespace ls {

CompleteDataRemovalAdapter::CompleteDataRemovalAdapter(CompleteDataRemovalController* controller, QObject* parent)
    : CompleteDataRemovalDriving(parent), controller_(controller) {
  // connect() needs a sender, so a null controller leaves the adapter without signals. Two
  // controller signals feed the one stateChanged, which does not say what changed, so its
  // receivers must read both the phase and the lock again.
  if (!controller) return;
  connect(controller, &CompleteDataRemovalController::phaseChanged, this, &CompleteDataRemovalDriving::stateChanged);
  connect(controller, &CompleteDataRemovalController::cleanupLockedChanged, this,
          &CompleteDataRemovalDriving::stateChanged);
}

CompleteDataRemovalDriving::Phase CompleteDataRemovalAdapter::phase() const {
  if (!controller_) return Phase::idle;
  // There is no default case, so a compiler that checks enum switches can point out a phase added
  // to the controller; a value outside the list reads as idle.
  switch (controller_->phase()) {
    case CompleteDataRemovalController::Phase::idle: return Phase::idle;
    case CompleteDataRemovalController::Phase::loading: return Phase::loading;
    case CompleteDataRemovalController::Phase::ready: return Phase::ready;
    case CompleteDataRemovalController::Phase::running: return Phase::running;
    case CompleteDataRemovalController::Phase::succeeded: return Phase::succeeded;
    case CompleteDataRemovalController::Phase::failed: return Phase::failed;
  }
  return Phase::idle;
}

std::vector<CompleteDataRemovalDriving::Category> CompleteDataRemovalAdapter::categories() const {
  std::vector<Category> rows;
  if (!controller_) return rows;
  // Before the controller has an inventory the list is empty and totalByteCount() gives 0.
  if (const auto inventory = controller_->inventory())
    for (const auto& category : inventory->categories)
      rows.push_back({category.id, category.title, category.detail, category.byteCount});
  return rows;
}

std::int64_t CompleteDataRemovalAdapter::totalByteCount() const {
  if (!controller_) return 0;
  const auto inventory = controller_->inventory();
  return inventory ? inventory->totalByteCount : 0;
}

std::string CompleteDataRemovalAdapter::failureMessage() const {
  return controller_ ? controller_->failure().value_or("") : std::string();
}

bool CompleteDataRemovalAdapter::isCleanupLocked() const { return controller_ && controller_->isCleanupLocked(); }

QCoro::Task<void> CompleteDataRemovalAdapter::preparePreview() {
  // The copy lives in the coroutine frame, so the adapter itself is not read after the task is
  // suspended.
  QPointer<CompleteDataRemovalController> controller = controller_;
  if (controller) co_await controller->preparePreview();
}

QCoro::Task<void> CompleteDataRemovalAdapter::purge() {
  QPointer<CompleteDataRemovalController> controller = controller_;
  if (controller) co_await controller->purge();
}

void CompleteDataRemovalAdapter::quitWithoutWriteback() {
  if (controller_) controller_->quitWithoutWriteback();
}

}  // namespace ls
