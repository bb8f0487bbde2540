#include "app/services/freed_memory.h"

#include <malloc.h>

#include <atomic>

#include <QThreadPool>

#include "app/services/pool_task.h"

namespace ls {

void limitMemoryPoolsBeforeThreads() { ::mallopt(M_ARENA_MAX, 2); }

void releaseFreedMemorySoon() {
  static std::atomic<bool> pending{false};
  if (pending.exchange(true)) return;
  QThreadPool::globalInstance()->start(
      [] {
        pending = false;
        ::malloc_trim(0);
      },
      kBehindInterfaceWork);
}

}  // namespace ls
