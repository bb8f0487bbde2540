/*
 * Sets the allocator's limits at start and later returns freed memory from pool tasks behind the
 * interface's work, with at most one release waiting at a time.
 */
#include "app/services/freed_memory.h"

#include <malloc.h>

#include <atomic>
#include <utility>

#include <QThreadPool>

#include "app/services/pool_task.h"
#include "core/memory/freed_memory.h"

namespace ls {

void limitMemoryPoolsBeforeThreads() {
  ::mallopt(M_ARENA_MAX, 2);
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void releaseFreedMemorySoon() {
  static std::atomic<bool> pending{false};
  if (pending.exchange(true)) return;
  QThreadPool::globalInstance()->start(
      [] {
        // Cleared before the release, so memory freed while it runs can still ask for another
        // pass.
        pending = false;
        releaseFreedMemory();
      },
      kBehindInterfaceWork);
}

void freeBehindInterface(std::shared_ptr<const void> held) {
  if (!held) return;
  QThreadPool::globalInstance()->start(
      [held = std::move(held)]() mutable {
        held.reset();
        releaseFreedMemorySoon();
      },
      kBehindInterfaceWork);
}

}  // namespace ls
