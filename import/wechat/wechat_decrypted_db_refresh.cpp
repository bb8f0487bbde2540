/*
 * Runs an external program as a child process and bounds how long callers wait for its outcome.
 * The coordinator starts one run on a worker thread and shares its state, result and stop source,
 * with anyone who waits. A waiter races the end of the run against the time-out; when the time-out
 * wins, the run is asked to stop and let go. That request travels through the run's stop token
 * into the child wait, which signals the process group and then reaps the child. The coordinator's
 * mutex guards which run is held and the last result, while the run's own mutex guards the result
 * being handed over.
 */
#include "import/wechat/wechat_decrypted_db_refresh.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <thread>
#include <vector>

extern char** environ;

namespace ls {
namespace {

using Result = WeChatDecryptedDbRefreshResult;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// An exit status of 3 gives failed(3), and an end by SIGTERM gives failed(15), so a signal looks
// the same as an exit with that number.
Result resultOf(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    return code == 0 ? Result::succeeded() : Result::failed(code);
  }
  if (WIFSIGNALED(status)) return Result::failed(WTERMSIG(status));
  return Result::failed(-1);
}

// Wait statuses are not negative, so -1 can only mean that waitpid itself failed. An interrupted
// wait is repeated, or the child would stay a zombie.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

bool readableWithin(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, milliseconds);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

// Waits for the child; a stop request terminates its process group, then kills it after the
// grace period. The pidfd lets the wait and the stop signal be watched together without polling.
int waitForChild(pid_t pid, std::stop_token stop) {
  // A pidfd becomes readable when its process ends, so poll can watch it like any other
  // descriptor.
  FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  FileDescriptor stopEvent(::eventfd(0, EFD_CLOEXEC));
  if (pidfd.get() < 0 || stopEvent.get() < 0) {
    // Without pidfds: no grace period, the group is killed at once on a stop.
    std::stop_callback kill(stop, [pid] { ::kill(-pid, SIGKILL); });
    return reap(pid);
  }
  {
    // If the stop was requested earlier, the constructor runs this callback at once, and the
    // event's counter stays readable until poll looks. The inner block ends the callback's life
    // before stopEvent closes, so it cannot write to a closed descriptor.
    std::stop_callback wake(stop, [fd = stopEvent.get()] {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    });
    pollfd entries[2] = {{pidfd.get(), POLLIN, 0}, {stopEvent.get(), POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(entries, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      // The child's end is looked at before the stop event: when both are ready, no signal is
      // sent. A poll error also leaves the loop, and reap then blocks until the child ends.
      if (ready < 0 || (entries[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
      if (entries[1].revents & POLLIN) {
        ::kill(-pid, SIGTERM);
        // poll counts in int milliseconds: the 5 second grace becomes 5000.
        const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(
            WeChatDecryptedDbRefreshProcess::terminationGrace);
        if (!readableWithin(pidfd.get(), static_cast<int>(grace.count()))) ::kill(-pid, SIGKILL);
        break;
      }
    }
  }
  // The child is reaped only after the signals above, so its pid cannot be given to another
  // process while the group is being signalled.
  return reap(pid);
}

}  // namespace

Result WeChatDecryptedDbRefreshProcess::runProgram(const std::string& executable,
                                                   const std::vector<std::string>& arguments, std::stop_token stop) {
  static std::mutex oneAtATime;
  std::lock_guard guard(oneAtATime);
  // Checked after the lock is held, since the stop may have come while this call waited for an
  // earlier run.
  if (stop.stop_requested()) return Result::launchFailed();

  std::vector<std::string> argvStrings{executable};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into argvStrings, which must not grow or change from here until the spawn.
  // posix_spawn needs the closing null pointer.
  for (auto& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return Result::launchFailed();
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Result::launchFailed();
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A child inherits blocked and ignored signals through exec. Clearing the mask and restoring the
  // defaults lets SIGTERM end it even if this process blocks or ignores that signal.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 makes the child the leader of a new group numbered like its pid, which is what
  // kill(-pid) in waitForChild relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // The error comes back as the return value, not in errno. If env starts but finds no python3,
  // the spawn has succeeded and the outcome is failed(127), not launchFailed.
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return Result::launchFailed();

  const int status = waitForChild(pid, stop);
  if (status < 0) return Result::failed(-1);
  return resultOf(status);
}

Result WeChatDecryptedDbRefreshProcess::run(const std::filesystem::path& scriptPath, std::stop_token stop) {
  return runProgram("/usr/bin/env", {"python3", scriptPath.string(), "--quick", "--changed"}, std::move(stop));
}

// --- coordinator ---

struct WeChatDecryptedDbRefreshCoordinator::Run {
  std::mutex mutex;
  std::condition_variable_any ended;
  std::optional<Result> result;
  std::stop_source stop;
  bool timedOut = false;  // guarded by the coordinator's mutex
};

WeChatDecryptedDbRefreshCoordinator::WeChatDecryptedDbRefreshCoordinator(Runner runner, double timeout,
                                                                         ImportItemWatchdog::Sleep sleep)
    : runner_(std::move(runner)), timeout_(timeout < 0 ? 0 : timeout), sleep_(std::move(sleep)) {}

WeChatDecryptedDbRefreshCoordinator::~WeChatDecryptedDbRefreshCoordinator() { stop(); }

void WeChatDecryptedDbRefreshCoordinator::stop() {
  {
    std::lock_guard lock(mutex_);
    if (activeTask_) activeTask_->stop.request_stop();
  }
  // Joined without holding mutex_, because the time-out handler takes it and could otherwise never
  // finish.
  threads_.stop();
}

void WeChatDecryptedDbRefreshCoordinator::start(const std::filesystem::path& scriptPath) {
  std::lock_guard lock(mutex_);
  if (activeTask_) return;
  // A waiter must not take the previous run's result for this one's.
  lastResult_.reset();
  auto run = std::make_shared<Run>();
  // The thread owns what it uses: the run's state and a copy of the runner.
  const bool started = threads_.start([runner = runner_, run, scriptPath](std::stop_token owner) {
    // Stopping threads_ also stops this run, while a time-out stops the run alone.
    std::stop_callback ownerStops(owner, [run] { run->stop.request_stop(); });
    // This value stays if the runner throws, so waiters still get a result.
    Result result = Result::launchFailed();
    try {
      result = runner(scriptPath, run->stop.get_token());
    } catch (...) {
    }
    {
      // Set under the lock that the waiter's predicate uses, so the notification cannot fall
      // between its check and its sleep.
      std::lock_guard runLock(run->mutex);
      run->result = result;
    }
    run->ended.notify_all();
  });
  if (started) activeTask_ = std::move(run);
}

std::optional<Result> WeChatDecryptedDbRefreshCoordinator::waitForCurrentRefresh() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    if (!activeTask_) return lastResult_;
    run = activeTask_;
  }
  Result result = Result::timedOut();
  try {
    result = ImportItemWatchdog::race(
        threads_, timeout_, sleep_, [] { return Result::timedOut(); },
        [this, run] {
          // request_stop runs the registered stop callbacks on this thread while mutex_ is held,
          // so a runner's callback must not call back into the coordinator.
          std::lock_guard lock(mutex_);
          run->stop.request_stop();
          run->timedOut = true;
          if (activeTask_ == run) activeTask_.reset();
          lastResult_ = Result::timedOut();
        },
        [run](std::stop_token stop) {
          std::unique_lock runLock(run->mutex);
          // Wakes for a result or for a stop of the wait; the latter leaves the result empty and
          // yields timedOut.
          run->ended.wait(runLock, stop, [&] { return run->result.has_value(); });
          return run->result.value_or(Result::timedOut());
        });
  } catch (const CancellationError&) {
    return Result::timedOut();  // stopped: no wait begins
  }

  std::lock_guard lock(mutex_);
  // With two waiters, one may time out while the other receives the stopped child's result; both
  // then report timedOut.
  if (run->timedOut) return Result::timedOut();
  // Another waiter may have collected this run and start() may have put a new one in its place,
  // which must stay held.
  if (activeTask_ == run) activeTask_.reset();
  lastResult_ = result;
  return result;
}

bool WeChatDecryptedDbRefreshCoordinator::hasActiveTask() const {
  std::lock_guard lock(mutex_);
  return activeTask_ != nullptr;
}

std::optional<Result> WeChatDecryptedDbRefreshCoordinator::lastResult() const {
  std::lock_guard lock(mutex_);
  return lastResult_;
}

void WeChatDecryptedDbRefreshCoordinator::setLastResult(std::optional<Result> result) {
  std::lock_guard lock(mutex_);
  lastResult_ = result;
}

}  // namespace ls
