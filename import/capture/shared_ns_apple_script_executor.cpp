#include "import/capture/shared_ns_apple_script_executor.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "core/log/log.h"
#include "import/capture/osascript.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

// A worker thread with a task list. The thread holds the state it works on, so a queue that the
// executor let go of still runs what it holds and then ends; nothing it touches is freed under it.
class SharedNSAppleScriptExecutor::SerialQueue {
 public:
  explicit SerialQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    std::thread([state = state_] { work(*state); }).detach();
  }

  ~SerialQueue() {
    {
      std::lock_guard guard(state_->mutex);
      state_->released = true;
    }
    state_->wake.notify_all();
  }

  const std::string& label() const { return state_->label; }

  void submit(std::function<void()> task) {
    {
      std::lock_guard guard(state_->mutex);
      state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_all();
  }

 private:
  struct State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool released = false;
  };

  static void work(State& state) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(state.mutex);
        state.wake.wait(lock, [&] { return !state.tasks.empty() || state.released; });
        if (state.tasks.empty()) return;
        task = std::move(state.tasks.front());
        state.tasks.pop_front();
      }
      task();
    }
  }

  std::shared_ptr<State> state_;
};

SharedNSAppleScriptExecutor::SharedNSAppleScriptExecutor(Work work)
    : queue_(std::make_shared<SerialQueue>(makeQueueLabel(0))), work_(std::move(work)) {}

SharedNSAppleScriptExecutor::~SharedNSAppleScriptExecutor() = default;

const std::shared_ptr<SharedNSAppleScriptExecutor>& SharedNSAppleScriptExecutor::shared() {
  // Leaked on purpose: scripts may still run on its queues while the process exits.
  static const auto* instance = new std::shared_ptr<SharedNSAppleScriptExecutor>(
      std::make_shared<SharedNSAppleScriptExecutor>(&SharedNSAppleScriptExecutor::executeNSAppleScript));
  return *instance;
}

std::string SharedNSAppleScriptExecutor::executeNSAppleScript(const std::string& script) {
  return Osascript::run(script);
}

std::string SharedNSAppleScriptExecutor::makeQueueLabel(std::uint64_t generation) {
  std::string label = "Larkspan.Import.NSAppleScriptRunner";
  if (generation != 0) label += ".g" + std::to_string(generation);
  return label;
}

std::string SharedNSAppleScriptExecutor::execute(const std::string& script, std::stop_token stop) {
  std::shared_ptr<SerialQueue> queue;
  {
    std::lock_guard guard(lock_);
    queue = queue_;
  }
  auto promise = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = promise->get_future();
  queue->submit([work = work_, script, promise, stop = std::move(stop)] {
    try {
      // Queued behind a script that hung, its caller may have been answered long ago.
      if (stop.stop_requested()) throw CancellationError();
      promise->set_value(work(script));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return result.get();
}

void SharedNSAppleScriptExecutor::recoverFromWatchdogTimeout() {
  std::lock_guard guard(lock_);
  try {
    auto replacement = std::make_shared<SerialQueue>(makeQueueLabel(queueGeneration_ + 1));
    queue_ = std::move(replacement);
    ++queueGeneration_;
    logger("AppleScript").notice("watchdog fired; scripts now run on " + queue_->label());
  } catch (const std::exception& error) {
    // Without a new thread the old queue has to do; the next watchdog tries again.
    logger("AppleScript").error(std::string("could not replace the AppleScript queue: ") + error.what());
  }
}

std::uint64_t SharedNSAppleScriptExecutor::queueGeneration() const {
  std::lock_guard guard(lock_);
  return queueGeneration_;
}

std::string SharedNSAppleScriptExecutor::queueLabel() const {
  std::lock_guard guard(lock_);
  return queue_->label();
}

}  // namespace ls
