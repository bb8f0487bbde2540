#include "app/services/background_jobs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace ls {

namespace {

// Linux keeps a niceness per thread; the threads a job starts inherit it. Lowered from the
// caller's, so that an app started with a lowered priority still keeps its jobs behind it.
constexpr int kJobNicenessStep = 10;
constexpr int kLowestPriority = 19;

void lowerThisThreadsPriority() {
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, thread, std::min(current + kJobNicenessStep, kLowestPriority));
}

}  // namespace

BackgroundJobs::BackgroundJobs() : threads_(std::make_unique<WorkerThreads>()) {}

BackgroundJobs::~BackgroundJobs() { stop(); }

void BackgroundJobs::start(Job job) {
  (void)threads_->start([job = std::move(job)](std::stop_token stop) {
    lowerThisThreadsPriority();
    job(std::move(stop));
  });
}

void BackgroundJobs::requestStop() { threads_->requestStop(); }

void BackgroundJobs::stop() { threads_->stop(); }

void BackgroundJobs::waitUntilIdle() { threads_->waitUntilIdle(); }

}  // namespace ls
