#pragma once

// The logger: a subsystem identifier and a category per job, lines to standard error (or to a
// sink a test installs). Tagged lines mark AI and diagnostic events: tagged("LS-AI", ...) writes
// "[LS-AI] ...". All functions are thread-safe.
//
// A standard-error line reads "<subsystem>[<category>] <level>: <message>", one line per record:
// line breaks and other control characters in any part are escaped ("\n", "\r", "\x1b").

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

enum class LogLevel { Debug, Info, Notice, Error, Fault };

struct LogRecord {
  LogLevel level;
  std::string subsystem;
  std::string category;
  std::string message;
};

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  void debug(std::string_view message) const;
  void info(std::string_view message) const;
  void notice(std::string_view message) const;
  void error(std::string_view message) const;
  void fault(std::string_view message) const;
  // "[" + tag + "] " + message, at notice level.
  void tagged(std::string_view tag, std::string_view message) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  void write(LogLevel level, std::string_view message) const;

  std::string subsystem_;
  std::string category_;
};

// "debug", "info", "notice", "error", "fault".
std::string_view logLevelName(LogLevel level);
// The standard-error line of a record, ending in a line break.
std::string formatLogLine(const LogRecord& record);

// The subsystem used when none is given (the bundle identifier once the channel is known).
void setDefaultLogSubsystem(std::string subsystem);
std::string defaultLogSubsystem();
Logger logger(std::string category);

// Replaces where records go; an empty function restores standard error. Returns the previous
// sink. A sink is called on the logging thread, possibly from several threads at once, and may
// log itself.
using LogSink = std::function<void(const LogRecord&)>;
LogSink setLogSink(LogSink sink);

// Debug lines are dropped unless LS_LOG_DEBUG=1 is in the environment (read once, on first use).
bool debugLoggingEnabled();
// Overrides the environment (for tests); nothing goes back to reading it.
void setDebugLoggingEnabled(std::optional<bool> enabled);

}  // namespace ls
