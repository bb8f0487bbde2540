#include "import/capture/shared_ns_apple_script_executor.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/log/log.h"
#include "import/capture/osascript.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

// A worker thread with a task list. The thread holds the state it works on, so a queue that the
// executor let go of still runs what it holds and then ends; nothing it touches is freed under it.
// The thread is the executor's, which stops and joins it when it goes.
class SharedNSAppleScriptExecutor::SerialQueue {
 public:
  SerialQueue(std::string label, WorkerThreads& threads) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    if (!threads.start([state = state_](std::stop_token stop) { work(*state, stop); }))
      throw std::runtime_error("no thread for the AppleScript queue");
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
    std::condition_variable_any wake;
    std::deque<std::function<void()>> tasks;
    bool released = false;
  };

  static void work(State& state, const std::stop_token& stop) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(state.mutex);
        state.wake.wait(lock, stop, [&] { return !state.tasks.empty() || state.released; });
        if (state.tasks.empty() || stop.stop_requested()) return;
        task = std::move(state.tasks.front());
        state.tasks.pop_front();
      }
      task();
    }
  }

  std::shared_ptr<State> state_;
};

SharedNSAppleScriptExecutor::SharedNSAppleScriptExecutor(Work work)
    : queue_(std::make_shared<SerialQueue>(makeQueueLabel(0), threads_)), work_(std::move(work)) {}

SharedNSAppleScriptExecutor::~SharedNSAppleScriptExecutor() { threads_.stop(); }

const std::shared_ptr<SharedNSAppleScriptExecutor>& SharedNSAppleScriptExecutor::shared() {
  static const auto instance =
      std::make_shared<SharedNSAppleScriptExecutor>(&SharedNSAppleScriptExecutor::executeNSAppleScript);
  return instance;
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
  struct Answer {
    std::mutex mutex;
    std::condition_variable_any ready;
    std::optional<std::string> text;
    std::exception_ptr error;
  };
  auto answer = std::make_shared<Answer>();
  queue->submit([work = work_, script, answer, stop] {
    std::optional<std::string> text;
    std::exception_ptr error;
    try {
      // Queued behind a script that hung, its caller may have been answered long ago.
      if (stop.stop_requested()) throw CancellationError();
      text = work(script);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(answer->mutex);
      answer->text = std::move(text);
      answer->error = std::move(error);
    }
    answer->ready.notify_all();
  });
  // A caller that stops waiting leaves the script to its queue.
  std::unique_lock lock(answer->mutex);
  if (!answer->ready.wait(lock, stop, [&] { return answer->text || answer->error; })) throw CancellationError();
  if (answer->error) std::rethrow_exception(answer->error);
  return std::move(*answer->text);
}

void SharedNSAppleScriptExecutor::recoverFromWatchdogTimeout() {
  std::lock_guard guard(lock_);
  try {
    auto replacement = std::make_shared<SerialQueue>(makeQueueLabel(queueGeneration_ + 1), threads_);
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
