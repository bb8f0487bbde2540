/*
 * Checks three layers of the decrypted copy's refresh: the settings, with their JSON form and the
 * paths found on disk; the child process that runs a script; and the coordinator that starts a
 * run, limits its time and hands out its result. The process tests start real children through
 * /usr/bin/env. The coordinator tests put FakeRunner in place of the process and manual timers in
 * place of the clock, so a test ends a run or a time limit by raising a signal instead of
 * sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "core/wechat/wechat_file_manager.h"
#include "import/wechat/wechat_db_config.h"
#include "import/wechat/wechat_decrypted_db_refresh.h"
#include "tests/import/support/manual_timer.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace fsys = std::filesystem;
using Result = WeChatDecryptedDbRefreshResult;

TEST(WeChatDbConfigTest, StoredForm) {
  const WeChatDbConfig config{true, "/data/copy", {{"1@chatroom", "读书群", true}, {"2@chatroom", "旧群", false}},
                              true, 15, "/home/u/.nessamo/refresh_db.py"};
  // The text is compared as a whole, so key names and key order are part of the stored form.
  EXPECT_EQ(config.toJson(),
            R"({"enabled":true,"decryptedDbRoot":"/data/copy","groups":[{"username":"1@chatroom","label":"读书群",)"
            R"("enabled":true},{"username":"2@chatroom","label":"旧群","enabled":false}],"autoImportEnabled":true,)"
            R"("autoImportIntervalMinutes":15,"confirmedRefreshScriptPath":"/home/u/.nessamo/refresh_db.py"})");
  EXPECT_EQ(WeChatDbConfig::fromJson(config.toJson()), config);

  // Absent keys take their defaults (no groups, no auto import, 30 minutes, no script), a null
  // root reads as an empty one, and an unknown key is ignored.
  const auto minimal = WeChatDbConfig::fromJson(R"({"enabled": true, "decryptedDbRoot": null, "extra": 1})");
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(*minimal, (WeChatDbConfig{true, "", {}, false, 30, ""}));

  // One bad part rejects the whole text: a group without its enabled flag, a string where a bool
  // or a number belongs, an array at the top, or no JSON at all. fromJson reports that as nullopt,
  // while fromStoredValue turns it into the default settings.
  for (const char* unreadable : {R"({"enabled":true,"groups":[{"username":"a","label":"b"}]})",
                                 R"({"enabled":"yes"})", R"({"autoImportIntervalMinutes":"30"})", "[]", "not json"}) {
    EXPECT_FALSE(WeChatDbConfig::fromJson(unreadable).has_value()) << unreadable;
    EXPECT_EQ(WeChatDbConfig::fromStoredValue(std::string(unreadable)), WeChatDbConfig{});
  }
  EXPECT_EQ(WeChatDbConfig::fromStoredValue(std::nullopt), WeChatDbConfig{});

  // Disabled groups drop out and the rest keep their order.
  WeChatDbConfig groups;
  groups.groups = {{"a", "A", true}, {"b", "B", false}, {"c", "C", true}};
  EXPECT_EQ(groups.enabledGroups(), (std::vector<std::pair<std::string, std::string>>{{"a", "A"}, {"c", "C"}}));
}

// Each step adds a candidate and leaves the earlier one on disk, so the changed answer shows which
// location takes precedence.
TEST(WeChatDbConfigTest, AutodetectionAndTheConfirmedScript) {
  test::TempDir home;
  const fsys::path data = home / ".local/share";
  const auto& files = WeChatFileManager::standard();
  EXPECT_FALSE(WeChatDbConfig::autodetectDecryptedDbRoot(home.path(), data, files).has_value());

  fsys::create_directories(home / ".nessamo/decrypted_db");
  // The stream is a temporary that closes at the end of the statement, so the file exists before
  // the lookup below.
  std::ofstream(home / ".nessamo/decrypted_db/message") << "a plain file counts";
  EXPECT_EQ(WeChatDbConfig::autodetectDecryptedDbRoot(home.path(), data, files), home / ".nessamo/decrypted_db");
  fsys::create_directories(home / "wechat-decrypted/message");
  EXPECT_EQ(WeChatDbConfig::autodetectDecryptedDbRoot(home.path(), data, files), home / "wechat-decrypted");

  fsys::create_directories(data / "nessamo");
  std::ofstream(data / "nessamo/refresh_db.py") << "print('x')";
  EXPECT_EQ(WeChatDbConfig::autodetectNessamoRefreshScript(home.path(), data, files), data / "nessamo/refresh_db.py");
  fsys::create_directories(home / "Projects/nessamo");
  std::ofstream(home / "Projects/nessamo/refresh_db.py") << "print('y')";
  EXPECT_EQ(WeChatDbConfig::autodetectNessamoRefreshScript(home.path(), data, files),
            home / "Projects/nessamo/refresh_db.py");

  // Only a confirmed absolute path to a file runs.
  WeChatDbConfig config;
  EXPECT_FALSE(config.refreshScriptToRun(files).has_value());
  // The file exists under home by now, so it is the relative form that gets refused, and in the
  // next case the directory.
  config.confirmedRefreshScriptPath = "Projects/nessamo/refresh_db.py";
  EXPECT_FALSE(config.refreshScriptToRun(files).has_value());
  config.confirmedRefreshScriptPath = (home / "Projects/nessamo").string();
  EXPECT_FALSE(config.refreshScriptToRun(files).has_value());
  config.confirmedRefreshScriptPath = (home / "Projects/nessamo/refresh_db.py").string();
  EXPECT_EQ(config.refreshScriptToRun(files), home / "Projects/nessamo/refresh_db.py");
}

TEST(WeChatRefreshProcess, ExitStatusesAndLaunchFailure) {
  EXPECT_EQ(WeChatDecryptedDbRefreshProcess::runProgram("/usr/bin/env", {"sh", "-c", "exit 0"}), Result::succeeded());
  // The script's output must not affect the result, which carries the exit status, here 3.
  EXPECT_EQ(WeChatDecryptedDbRefreshProcess::runProgram("/usr/bin/env", {"sh", "-c", "echo noise; exit 3"}),
            Result::failed(3));
  EXPECT_EQ(WeChatDecryptedDbRefreshProcess::runProgram("/nonexistent/env", {}), Result::launchFailed());
  // A script path that does not exist still starts env; python's own failure is a failed run.
  test::TempDir dir;
  // Only the kind is compared, since the status differs by cause: env gives 127 when it finds no
  // interpreter, python gives 2 when it cannot open the script.
  const Result missing = WeChatDecryptedDbRefreshProcess::run(dir / "missing.py");
  EXPECT_EQ(missing.kind, Result::Kind::failed);
}

TEST(WeChatRefreshProcess, AStopTerminatesTheScript) {
  std::stop_source before;
  before.request_stop();
  // `true` would exit with 0, so a stop requested beforehand has to show as a launch failure and
  // not as a success.
  EXPECT_EQ(WeChatDecryptedDbRefreshProcess::runProgram("/usr/bin/env", {"true"}, before.get_token()),
            Result::launchFailed());

  // The script says it is up through a pipe; the stop comes after that.
  test::TempDir dir;
  const fsys::path fifo = dir / "up";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::stop_source stop;
  auto running = std::async(std::launch::async, [&] {
    // The argument after the -c text becomes $0, which passes the path without quoting it into the
    // script. exec replaces the shell with sleep, so the signal reaches the sleeping process
    // itself and no child of a shell is left behind.
    return WeChatDecryptedDbRefreshProcess::runProgram(
        "/usr/bin/env", {"sh", "-c", "echo up > \"$0\"; exec sleep 600", fifo.string()}, stop.get_token());
  });
  std::string line;
  // Opening a FIFO for reading blocks until a writer opens it, so this line waits until the script
  // is running.
  std::ifstream(fifo) >> line;
  EXPECT_EQ(line, "up");
  stop.request_stop();
  // The bound is far below the script's 600 seconds, so a run that ignores the stop fails here.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Death by a signal is reported as a failure that carries the signal's number.
  EXPECT_EQ(running.get(), Result::failed(SIGTERM));
}

// The first timer is the manual one; every later timer only ends when it is cancelled.
ImportItemWatchdog::Sleep firstTimerOnly(std::shared_ptr<test::ManualTimer> timer,
                                         std::shared_ptr<test::Signal> laterTimerStarted =
                                             std::make_shared<test::Signal>()) {
  // Copies of the lambda share this count through the pointer; an atomic itself cannot be copied.
  auto sleeps = std::make_shared<std::atomic<int>>(0);
  return [timer, sleeps, laterTimerStarted](double seconds, std::stop_token stop) {
    if ((*sleeps)++ == 0) return test::ManualTimer::sleeper(timer)(seconds, stop);
    // Raised before the wait, so a test can tell that a second waiter has reached its timer.
    laterTimerStarted->raise();
    test::Signal never;
    never.waitOrStop(stop);
    throw CancellationError();
  };
}

// A runner that ends when the test releases it or when it is stopped.
struct FakeRunner {
  // Atomic because the run goes on in another thread: start() returns while the runner still waits
  // for its release.
  std::atomic<int> calls{0};
  std::atomic<bool> stopped{false};
  test::Signal release;
  test::Signal ended;
  // Not atomic, so a test sets it before start().
  Result result = Result::succeeded();

  // The lambda holds its own share of the fake, so a run still winding down keeps it alive after
  // the test has let go.
  WeChatDecryptedDbRefreshCoordinator::Runner runner(std::shared_ptr<FakeRunner> self) {
    return [self](const fsys::path&, std::stop_token stop) {
      ++self->calls;
      const bool released = self->release.waitOrStop(stop);
      if (!released) self->stopped = true;
      // Raised after `stopped` is written, so a test that has waited for `ended` reads the final
      // value.
      self->ended.raise();
      return released ? self->result : Result::failed(SIGTERM);
    };
  }
};

TEST(WeChatRefreshCoordinator, OneRunHeldUntilCollected) {
  auto fake = std::make_shared<FakeRunner>();
  auto timer = std::make_shared<test::ManualTimer>();
  WeChatDecryptedDbRefreshCoordinator coordinator(fake->runner(fake), 120, test::ManualTimer::sleeper(timer));
  // With no run started there is nothing to wait for, and the answer is nullopt.
  EXPECT_EQ(coordinator.waitForCurrentRefresh(), std::nullopt);

  fake->result = Result::failed(3);
  coordinator.start("/s.py");
  // A start during a run is dropped, which is why `calls` is still 1 below.
  coordinator.start("/s.py");
  EXPECT_TRUE(coordinator.hasActiveTask());
  EXPECT_EQ(coordinator.lastResult(), std::nullopt);
  fake->release.raise();
  EXPECT_EQ(coordinator.waitForCurrentRefresh(), Result::failed(3));
  EXPECT_EQ(fake->calls, 1);
  EXPECT_FALSE(coordinator.hasActiveTask());
  // The result outlives its collection, so a later wait gets the same answer without a new run.
  EXPECT_EQ(coordinator.waitForCurrentRefresh(), Result::failed(3));
}

TEST(WeChatRefreshCoordinator, ATimeOutStopsTheRunAndAllowsANewOne) {
  auto fake = std::make_shared<FakeRunner>();
  auto timer = std::make_shared<test::ManualTimer>();
  WeChatDecryptedDbRefreshCoordinator coordinator(fake->runner(fake), 120, firstTimerOnly(timer));
  coordinator.start("/s.py");
  auto waiting = std::async(std::launch::async, [&] { return coordinator.waitForCurrentRefresh(); });
  // Firing waits until the timer has begun, so the time-out falls within the wait.
  ASSERT_TRUE(timer->started.wait());
  timer->fire.raise();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), Result::timedOut());
  EXPECT_EQ(coordinator.lastResult(), Result::timedOut());
  EXPECT_FALSE(coordinator.hasActiveTask());
  // The waiter can return before the runner has noticed the stop, so `stopped` is read after the
  // run has ended.
  ASSERT_TRUE(fake->ended.wait());
  EXPECT_TRUE(fake->stopped);

  // The release comes first, so the second run ends at once. Its wait gets the second timer, which
  // cannot fire, so the outcome is not left to a race with the first timer's raised signal.
  fake->release.raise();
  coordinator.start("/s.py");
  EXPECT_EQ(coordinator.waitForCurrentRefresh(), Result::succeeded());
  EXPECT_EQ(fake->calls, 2);
}

TEST(WeChatRefreshCoordinator, ALaterWaiterSharesTheEarlierTimeOut) {
  auto fake = std::make_shared<FakeRunner>();
  auto first = std::make_shared<test::ManualTimer>();
  auto secondTimerStarted = std::make_shared<test::Signal>();
  WeChatDecryptedDbRefreshCoordinator coordinator(fake->runner(fake), 120, firstTimerOnly(first, secondTimerStarted));
  coordinator.start("/s.py");
  auto waiter1 = std::async(std::launch::async, [&] { return coordinator.waitForCurrentRefresh(); });
  ASSERT_TRUE(first->started.wait());
  auto waiter2 = std::async(std::launch::async, [&] { return coordinator.waitForCurrentRefresh(); });
  // Both waiters must be in their timers before the first fires; a later one would just read the
  // stored result.
  ASSERT_TRUE(secondTimerStarted->wait());
  first->fire.raise();
  EXPECT_EQ(waiter1.get(), Result::timedOut());
  // The time-out stopped the run, so it has ended; the second waiter still reports the time-out.
  EXPECT_EQ(waiter2.get(), Result::timedOut());
}

TEST(WeChatRefreshCoordinator, ZeroTimeOutWaitsWithoutATimer) {
  auto fake = std::make_shared<FakeRunner>();
  std::atomic<int> sleeps{0};
  // The limit is negative and must count as no limit, so the sleep function is not called.
  // `sleeps` is captured by reference and is declared first so that it outlives the coordinator.
  WeChatDecryptedDbRefreshCoordinator coordinator(fake->runner(fake), -5, [&](double, std::stop_token) { ++sleeps; });
  coordinator.start("/s.py");
  fake->release.raise();
  EXPECT_EQ(coordinator.waitForCurrentRefresh(), Result::succeeded());
  EXPECT_EQ(sleeps, 0);
}

}  // namespace
}  // namespace ls
