#pragma once

// The logger: a subsystem identifier and a category per job, lines to standard error (or to a
// sink a test installs). Tagged lines mark AI and diagnostic events: tagged("LS-AI", ...) writes
// "[LS-AI] ...".

#include <functional>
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

// The subsystem used when none is given (the bundle identifier once the channel is known).
void setDefaultLogSubsystem(std::string subsystem);
std::string defaultLogSubsystem();
Logger logger(std::string category);

// Replaces where records go (thread-safe); an empty function restores standard error.
// Returns the previous sink.
using LogSink = std::function<void(const LogRecord&)>;
LogSink setLogSink(LogSink sink);

// Debug lines are dropped unless LS_LOG_DEBUG=1 is in the environment.
bool debugLoggingEnabled();

}  // namespace ls
