/*
 * Checks that AppleScript calls end when a script hangs or its caller stops waiting, and that
 * osascript's output becomes the right result or error. The runner tests put an executor over
 * scripted work and fire the watchdog's timer by hand, so a time-out needs no real seconds. Where
 * a script hangs, the usual order is to wait until it holds the queue, fire the timer or stop the
 * caller, then look at the error and the queue's generation. The osascript tests instead change
 * PATH for the whole process and run a small shell program in its place.
 */
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/capture/ns_apple_script_runner.h"
#include "import/capture/osascript.h"
#include "import/capture/shared_ns_apple_script_executor.h"
#include "tests/import/support/manual_timer.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using test::ManualTimer;
using test::Signal;

// Work that hangs on the scripts the test names until released, and answers the others at once.
struct ScriptedWork {
  Signal release;
  Signal hung;
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  std::mutex mutex;
  std::vector<std::string> ran;

  // The lambda shares ownership of the state, so a script still hanging after its caller was
  // answered can go on using it.
  static SharedNSAppleScriptExecutor::Work of(std::shared_ptr<ScriptedWork> work) {
    return [work](const std::string& script) -> std::string {
      {
        std::lock_guard guard(work->mutex);
        work->ran.push_back(script);
      }
      const int now = ++work->running;
      // Raises the recorded maximum without a lock. A failed exchange reloads `seen`, so with now
      // = 2 and seen = 1 the loop stores 2, or stops once another thread has stored 2 or more.
      for (int seen = work->mostAtOnce; now > seen && !work->mostAtOnce.compare_exchange_weak(seen, now);) {
      }
      if (script == "hang") {
        work->hung.raise();
        work->release.wait();
      }
      // Counted down before the throw below, so a failing script does not stay counted as running.
      --work->running;
      if (script == "fail") throw ChromeCaptureError::automationFailed("AppleScript execution failed");
      return "result of " + script;
    };
  }
};

class NSAppleScriptRunnerTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedWork> work = std::make_shared<ScriptedWork>();
  std::shared_ptr<SharedNSAppleScriptExecutor> executor =
      std::make_shared<SharedNSAppleScriptExecutor>(ScriptedWork::of(work));
  std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();

  NSAppleScriptRunner runner(double hardTimeout = NSAppleScriptRunner::defaultHardTimeout) {
    return NSAppleScriptRunner(executor, hardTimeout, ManualTimer::sleeper(timer));
  }

  // Lets go of a script still hanging on a queue, also when an assertion ended the test early.
  void TearDown() override { work->release.raise(); }
};

TEST_F(NSAppleScriptRunnerTest, AnAnswerInTimeStopsTheWatchdog) {
  EXPECT_EQ(runner().run("ok"), "result of ok");
  // The cancelled watchdog settles nothing and replaces no queue.
  ASSERT_TRUE(timer->ended.wait());
  // Read only after `ended`, since the call can return before its watchdog has wound down.
  EXPECT_TRUE(timer->cancelled);
  EXPECT_EQ(executor->queueGeneration(), 0u);
  EXPECT_EQ(executor->queueLabel(), "Larkspan.Import.NSAppleScriptRunner");
}

TEST_F(NSAppleScriptRunnerTest, AHungScriptTimesOutAndLaterScriptsRunOnAFreshQueue) {
  auto hung = std::async(std::launch::async, [this] { return runner().run("hang"); });
  // Firing before the script holds the queue would test a late start, not a hang.
  ASSERT_TRUE(work->hung.wait());
  timer->fire.raise();
  try {
    hung.get();
    FAIL() << "expected the watchdog's error";
  } catch (const ChromeCaptureError& error) {
    // The error carries the configured limit, here the default of 20, not the time that really
    // passed.
    EXPECT_EQ(error, ChromeCaptureError::appleScriptWatchdogTimeout(20));
    EXPECT_EQ(error.diagnosticCode(), "chrome_automation_watchdog_timeout");
  }
  EXPECT_EQ(executor->queueGeneration(), 1u);
  EXPECT_EQ(executor->queueLabel(), "Larkspan.Import.NSAppleScriptRunner.g1");

  // The hung script still holds the old queue; the next one does not wait behind it.
  auto next = std::make_shared<ManualTimer>();
  EXPECT_EQ(NSAppleScriptRunner(executor, 20, ManualTimer::sleeper(next)).run("next"), "result of next");
  work->release.raise();  // its late answer goes nowhere
}

// The executor without its recovery, so that every script stays on one queue in order; it tells
// when a script has had its turn (run or dropped).
struct SingleQueue final : AppleScriptExecuting {
  std::shared_ptr<SharedNSAppleScriptExecutor> inner;
  Signal turnTaken;
  explicit SingleQueue(std::shared_ptr<SharedNSAppleScriptExecutor> executor) : inner(std::move(executor)) {}
  std::string execute(const std::string& script, std::stop_token stop) override {
    // Raised from a destructor, so the turn is reported when execute throws as well as when it
    // returns.
    struct Raise {
      Signal& signal;
      ~Raise() { signal.raise(); }
    } raise{turnTaken};
    return inner->execute(script, stop);
  }
};

TEST_F(NSAppleScriptRunnerTest, AScriptQueuedBehindAHungOneIsDroppedOnceItsCallerWasAnswered) {
  // Both wrappers forward to the one executor, so the two scripts compete for the same queue;
  // separate wrappers let the test tell their turns apart.
  auto queue = std::make_shared<SingleQueue>(executor);
  auto hung = std::async(std::launch::async, [this, queue] {
    return NSAppleScriptRunner(queue, 20, ManualTimer::sleeper(timer)).run("hang");
  });
  ASSERT_TRUE(work->hung.wait());
  auto queueOfNext = std::make_shared<SingleQueue>(executor);
  auto waiting = std::make_shared<ManualTimer>();
  auto queued = std::async(std::launch::async, [queueOfNext, waiting] {
    return NSAppleScriptRunner(queueOfNext, 20, ManualTimer::sleeper(waiting)).run("open a tab");
  });
  ASSERT_TRUE(waiting->started.wait());
  waiting->fire.raise();
  EXPECT_THROW(queued.get(), ChromeCaptureError);
  timer->fire.raise();
  EXPECT_THROW(hung.get(), ChromeCaptureError);

  // Only now can the queue move on to `open a tab`, whose caller already has its error.
  work->release.raise();
  // Without this wait the check could pass merely because the queue had not yet reached the second
  // script.
  ASSERT_TRUE(queueOfNext->turnTaken.wait());
  std::lock_guard guard(work->mutex);
  EXPECT_EQ(work->ran, (std::vector<std::string>{"hang"}));
}

TEST_F(NSAppleScriptRunnerTest, EachWatchdogThatFiresAdvancesTheGeneration) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto firing = std::make_shared<ManualTimer>();
    // Raised in advance, so the watchdog goes off as soon as it sleeps and the call can stay on
    // this thread.
    firing->fire.raise();
    EXPECT_THROW(NSAppleScriptRunner(executor, 20, ManualTimer::sleeper(firing)).run("hang"), ChromeCaptureError);
  }
  EXPECT_EQ(executor->queueGeneration(), 2u);
  EXPECT_EQ(executor->queueLabel(), "Larkspan.Import.NSAppleScriptRunner.g2");
  EXPECT_EQ(SharedNSAppleScriptExecutor::makeQueueLabel(0), "Larkspan.Import.NSAppleScriptRunner");
}

TEST_F(NSAppleScriptRunnerTest, NoWatchdogWithoutAPositiveHardTimeout) {
  // NaN compares false with any number, so a plain `<= 0` test would let it through as a time-out.
  for (double hardTimeout : {0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(hardTimeout);
    EXPECT_EQ(runner(hardTimeout).run("ok"), "result of ok");
  }
  EXPECT_EQ(timer->calls, 0);
}

TEST_F(NSAppleScriptRunnerTest, ExecutorErrorsPassThroughUnchanged) {
  // 20 takes the path with a watchdog and 0 the one without; the error must be the same on both.
  for (double hardTimeout : {20.0, 0.0}) {
    SCOPED_TRACE(hardTimeout);
    try {
      runner(hardTimeout).run("fail");
      FAIL() << "expected the executor's error";
    } catch (const ChromeCaptureError& error) {
      EXPECT_EQ(error, ChromeCaptureError::automationFailed("AppleScript execution failed"));
    }
  }
}

// A caller that stops waiting is answered at once, whatever its script does on the queue, and the
// queue is not given up on for it.
TEST_F(NSAppleScriptRunnerTest, ACancelledCallerIsAnsweredAtOnceWhileItsScriptHangs) {
  std::stop_source caller;
  auto hung = std::async(std::launch::async, [this, stop = caller.get_token()] { return runner().run("hang", stop); });
  ASSERT_TRUE(work->hung.wait());
  caller.request_stop();
  EXPECT_THROW(hung.get(), CancellationError);
  // Unlike a time-out, a cancelled caller leaves the generation at 0.
  EXPECT_EQ(executor->queueGeneration(), 0u);
}

TEST_F(NSAppleScriptRunnerTest, ScriptsRunOneAtATime) {
  std::vector<std::future<std::string>> calls;
  // These go straight to the executor, without a runner or watchdog, from eight tasks that may
  // overlap. Matching result i to script i also shows that no caller gets another's answer.
  for (int i = 0; i < 8; ++i)
    calls.push_back(std::async(std::launch::async, [this, i] { return executor->execute("s" + std::to_string(i)); }));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[i].get(), "result of s" + std::to_string(i));
  EXPECT_EQ(work->mostAtOnce, 1);
}

// Puts a stand-in osascript (or none) first on PATH for one test.
class OsascriptTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::optional<std::string> savedPath;

  void SetUp() override {
    // Copied, because setenv may invalidate the pointer that getenv returned. PATH is then
    // replaced whole, so an osascript elsewhere on the machine is not found.
    if (const char* path = std::getenv("PATH")) savedPath = path;
    ::setenv("PATH", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (savedPath) ::setenv("PATH", savedPath->c_str(), 1);
  }

  // Prints each argument on a line of its own; a script line "fail" makes it answer as osascript
  // does for an execution error, on standard error with status 1.
  void installStandIn() {
    // The first loop looks through the arguments before anything is printed, so a failing run
    // leaves standard output empty. The stream is a temporary that closes at the end of its
    // statement, so the program is complete on disk before it is run.
    const auto program = dir / "osascript";
    std::ofstream(program) << "#!/bin/sh\n"
                              "for a in \"$@\"; do\n"
                              "  if [ \"$a\" = fail ]; then\n"
                              "    echo \"12:20: execution error: Google Chrome got an error: Can’t get tab 5. (-1719)\" >&2\n"
                              "    exit 1\n"
                              "  fi\n"
                              "  if [ \"$a\" = silent ]; then exit 2; fi\n"
                              "done\n"
                              "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                              "echo\n";
    ::chmod(program.c_str(), 0755);
  }
};

TEST_F(OsascriptTest, WithoutOsascriptAutomationIsUnavailable) {
  EXPECT_FALSE(Osascript::find());
  try {
    NSAppleScriptRunner().run("return 1");  // the shared executor, under the default watchdog
    FAIL() << "expected automationFailed";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::automationFailed(std::string(Osascript::unavailableMessage)));
  }
  try {
    SharedNSAppleScriptExecutor::executeNSAppleScript("return 1");
    FAIL() << "expected automationFailed";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error.kind(), ChromeCaptureError::Kind::automationFailed);
    EXPECT_EQ(error.message(), Osascript::unavailableMessage);
  }
}

TEST_F(OsascriptTest, ScriptLinesGoAsArgumentsAndErrorsCarryTheMessage) {
  installStandIn();
  EXPECT_EQ(Osascript::find(), dir / "osascript");
  // Quotes, dollars and semicolons reach the program untouched: no shell in between.
  EXPECT_EQ(Osascript::run("tell application \"Google Chrome\"\n  return $HOME; `id`\nend tell"),
            "[-e][tell application \"Google Chrome\"][-e][  return $HOME; `id`][-e][end tell]");

  struct Case {
    std::string script;
    std::string message;
  };
  // For `fail`, the position, the words `execution error:` and the number are cut away. `silent`
  // exits with status 2 and prints nothing, so the general message stands in. The third script
  // needs its explicit length of 3, since a plain literal would end at the zero byte, as would a
  // program argument.
  const std::vector<Case> cases = {
      {"fail", "Google Chrome got an error: Can’t get tab 5."},
      {"silent", "AppleScript execution failed"},
      {std::string("a\0b", 3), "AppleScript source compilation failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Osascript::run(c.script);
      FAIL() << "expected automationFailed";
    } catch (const ChromeCaptureError& error) {
      EXPECT_EQ(error, ChromeCaptureError::automationFailed(c.message));
    }
  }
}

TEST(Osascript, ErrorMessageAndResultText) {
  struct Case {
    std::string standardError;
    std::optional<std::string> message;
  };
  // The message is what follows `execution error:` or `syntax error:`, less a trailing number in
  // brackets if there is one. Without such a marker, or with nothing left after the cut, there is
  // no message.
  const std::vector<Case> cases = {
      {"12:20: execution error: Google Chrome got an error: Can’t get window 1. (-1728)\n",
       "Google Chrome got an error: Can’t get window 1."},
      {"0:5: syntax error: Expected end of line but found identifier. (-2741)\n",
       "Expected end of line but found identifier."},
      {"3:9: execution error: no number at the end\n", "no number at the end"},
      {"osascript: no such file\n", std::nullopt},
      {"", std::nullopt},
      {"1:2: execution error:  (-1)\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standardError);
    EXPECT_EQ(Osascript::errorMessage(c.standardError), c.message);
  }
  // Takes off a single trailing newline, so `a\n\n` keeps the one that belongs to the result.
  EXPECT_EQ(Osascript::resultText("<html>\n"), "<html>");
  EXPECT_EQ(Osascript::resultText("a\n\n"), "a\n");
  EXPECT_EQ(Osascript::resultText(""), "");
}

}  // namespace
}  // namespace ls
