/*
 * Counts running permits under one mutex: acquire() refuses once sealed_ is set, and
 * sealAndDrain() sets that flag before it waits, so from then on the count can only fall.
 */
#include "core/records/app_local_data_write_barrier.h"

namespace ls {

AppLocalDataWriteBarrier& AppLocalDataWriteBarrier::shared() {
  static AppLocalDataWriteBarrier barrier;
  return barrier;
}

void AppLocalDataWriteBarrier::acquire() {
  std::lock_guard lock(mutex_);
  if (sealed_) throw WriteError(WriteError::Kind::sealed);
  ++activePermits_;
}

void AppLocalDataWriteBarrier::release() noexcept {
  std::lock_guard lock(mutex_);
  --activePermits_;
  if (sealed_ && activePermits_ == 0) drained_.notify_all();
}

void AppLocalDataWriteBarrier::sealAndDrain() {
  std::unique_lock lock(mutex_);
  sealed_ = true;
  // Waiting gives up mutex_, which lets release() take it.
  drained_.wait(lock, [this] { return activePermits_ == 0; });
}

bool AppLocalDataWriteBarrier::isSealed() const {
  std::lock_guard lock(mutex_);
  return sealed_;
}

}  // namespace ls
