/*
 * Checks the path from a Logger call to the place where its record ends up. Each call builds a
 * LogRecord and hands it to the current sink; the LogTest fixture installs a sink that collects
 * records, while the LogLineTest cases check the text form and the standard error output. The
 * sink, the debug switch and the default subsystem are shared by the whole process, so a test that
 * changes one has to put it back before the next test runs.
 */
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace ls {
namespace {

// Collects records for one test and restores the previous sink and debug setting afterwards.
class LogTest : public testing::Test {
 protected:
  // The sink holds a pointer to this fixture, so it must be replaced before the fixture is
  // destroyed; TearDown does that.
  void SetUp() override {
    previous_ = setLogSink([this](const LogRecord& record) {
      // Threads may log at the same time, and push_back on a shared vector needs the lock.
      std::lock_guard lock(mutex_);
      records_.push_back(record);
    });
  }
  void TearDown() override {
    setLogSink(previous_);
    // An empty value drops the explicit setting, so the switch follows the environment again.
    setDebugLoggingEnabled(std::nullopt);
  }
  std::vector<LogRecord> records() {
    // Returns a copy made under the lock, so a test can walk through it while the sink stays
    // installed.
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  LogSink previous_;
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

TEST_F(LogTest, RecordsCarrySubsystemCategoryAndLevel) {
  // Without this the debug line could be dropped and the count of six would not hold.
  setDebugLoggingEnabled(true);
  Logger log("org.tindrel.test", "db");
  log.debug("d");
  log.info("i");
  log.notice("n");
  log.error("e");
  log.fault("f");
  // A tagged line arrives at Notice level with its tag in brackets before the message, which is
  // why the level table ends with a second Notice.
  log.tagged("LS-AI", "request sent");
  auto got = records();
  ASSERT_EQ(got.size(), 6u);
  const LogLevel levels[] = {LogLevel::Debug, LogLevel::Info, LogLevel::Notice,
                             LogLevel::Error, LogLevel::Fault, LogLevel::Notice};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].level, levels[i]);
    EXPECT_EQ(got[i].subsystem, "org.tindrel.test");
    EXPECT_EQ(got[i].category, "db");
  }
  EXPECT_EQ(got[0].message, "d");
  EXPECT_EQ(got[5].message, "[LS-AI] request sent");
}

TEST_F(LogTest, DebugLinesAreDroppedUnlessEnabled) {
  Logger log("s", "c");
  setDebugLoggingEnabled(false);
  log.debug("hidden");
  log.info("shown");
  setDebugLoggingEnabled(true);
  log.debug("now shown");
  auto got = records();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, "shown");
  EXPECT_EQ(got[1].message, "now shown");
}

TEST_F(LogTest, DebugSwitchReadsTheEnvironment) {
  const char* saved = std::getenv("LS_LOG_DEBUG");
  // The text is copied at once because a later setenv or unsetenv may invalidate what getenv
  // returned. After that the pointer is only tested for null, to tell an unset variable from an
  // empty one.
  std::string savedValue = saved ? saved : "";
  struct Case {
    const char* value;
    // Of these values only "1" turns debug lines on; "true" does not.
    bool enabled;
  } cases[] = {{"1", true}, {"0", false}, {"true", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) ::setenv("LS_LOG_DEBUG", c.value, 1); else ::unsetenv("LS_LOG_DEBUG");
    // Comes after the variable is changed, so the answer is drawn from the new value and not from
    // an explicit setting.
    setDebugLoggingEnabled(std::nullopt);
    EXPECT_EQ(debugLoggingEnabled(), c.enabled);
  }
  if (saved) ::setenv("LS_LOG_DEBUG", savedValue.c_str(), 1); else ::unsetenv("LS_LOG_DEBUG");
}

TEST_F(LogTest, DefaultSubsystemNamesNewLoggers) {
  std::string saved = defaultLogSubsystem();
  setDefaultLogSubsystem("org.tindrel.beta");
  Logger log = logger("feeds");
  // Put back before the checks: the logger took its subsystem when it was made and keeps
  // "org.tindrel.beta".
  setDefaultLogSubsystem(saved);
  EXPECT_EQ(log.subsystem(), "org.tindrel.beta");
  EXPECT_EQ(log.category(), "feeds");
}

TEST_F(LogTest, ASinkMayLogWithoutDeadlock) {
  std::vector<std::string> seen;
  setLogSink([&](const LogRecord& record) {
    seen.push_back(record.message);
    // Logs from inside the sink. The message is stored first, so the inner call finds a size of 2
    // and the recursion stops there. A lock held by the logger during the sink call would hang
    // here.
    if (seen.size() == 1) Logger("s", "c").info("from the sink");
  });
  Logger("s", "c").info("outer");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "from the sink");
}

TEST_F(LogTest, RecordsFromManyThreadsArriveWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      Logger log("s", "thread" + std::to_string(t));
      for (int i = 0; i < 200; ++i) log.info("message " + std::to_string(i));
    });
  // All threads must finish before the records are read; 4 threads with 200 lines each give the
  // 800 expected below.
  for (auto& thread : threads) thread.join();
  auto got = records();
  ASSERT_EQ(got.size(), 800u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  for (const auto& record : got) EXPECT_EQ(record.message.rfind("message ", 0), 0u);
}

// Line breaks, the escape character and DEL come out as visible escapes, in the category as well
// as in the message, so one record cannot spread over two lines. Tabs and Chinese text pass
// through unchanged.
TEST(LogLineTest, OneLinePerRecordWithControlCharactersEscaped) {
  struct Case {
    LogRecord record;
    const char* line;
  } cases[] = {
      {{LogLevel::Info, "org.tindrel", "db", "opened"}, "org.tindrel[db] info: opened\n"},
      {{LogLevel::Fault, "s", "c", "two\nlines\r\n"}, "s[c] fault: two\\nlines\\r\\n\n"},
      {{LogLevel::Error, "s", "c", "tab\tand \x1b[31mcolour\x7f"}, "s[c] error: tab\tand \\x1b[31mcolour\\x7f\n"},
      {{LogLevel::Notice, "s", "c\nx", "[LS-AI] 中文"}, "s[c\\nx] notice: [LS-AI] 中文\n"},
      {{LogLevel::Debug, "", "", ""}, "[] debug: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(formatLogLine(c.record), c.line);
  }
}

TEST(LogLineTest, StandardErrorGetsTheFormattedLine) {
  // An empty sink selects the built-in output to standard error. The old sink is kept and restored
  // once the captured text has been fetched.
  LogSink previous = setLogSink({});
  testing::internal::CaptureStderr();
  Logger("org.tindrel", "ai").tagged("LS-AI", "reply\nreceived");
  std::string output = testing::internal::GetCapturedStderr();
  setLogSink(previous);
  EXPECT_EQ(output, "org.tindrel[ai] notice: [LS-AI] reply\\nreceived\n");
}

}  // namespace
}  // namespace ls
