#include "app/services/freed_memory.h"

#include <malloc.h>

#include <atomic>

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
        pending = false;
        releaseFreedMemory();
      },
      kBehindInterfaceWork);
}

}  // namespace ls
