/*
 * Turns log calls into records and delivers each to the installed sink or, when there is none, as
 * one escaped line to standard error. The level methods and tagged all end in Logger::write, which
 * applies the debug switch and picks the destination. The default subsystem, the sink and the
 * debug switch are process-wide state shared by the loggers, each guarded separately. A Logger
 * keeps the subsystem it was built with, so a new default reaches only loggers that logger() makes
 * afterwards.
 */
#include "core/log/log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace ls {
namespace {

// A function-local static is constructed on first use, so code running during the static
// initialisation of another source file can already log.
std::mutex& defaultSubsystemMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& defaultSubsystemStorage() {
  static std::string subsystem = "tindrel";
  return subsystem;
}

// The sink is swapped under a mutex but called outside it, so a sink may log without
// deadlocking and a slow sink does not hold up the swap.
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const LogSink>& sinkStorage() {
  static std::shared_ptr<const LogSink> sink;
  return sink;
}

// -1: not read yet; 0/1: off/on.
std::atomic<int> debugState{-1};

bool debugFromEnvironment() {
  const char* value = std::getenv("LS_LOG_DEBUG");
  return value && std::string_view(value) == "1";
}

void writeToStandardError(const std::string& line) {
  // One write per line under a lock, so lines from different threads never interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string_view rest = line;
  // write may take only part of the line, so the loop goes on with the rest while the lock is
  // still held.
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    // As unsigned values they fall through to the last branch, which leaves UTF-8 text intact.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
      out += "\\x";
      // High half first: byte 0x1b splits into 1 and 11, which gives "1b".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Notice: return "notice";
    case LogLevel::Error: return "error";
    case LogLevel::Fault: return "fault";
  }
  return "info";
}

std::string formatLogLine(const LogRecord& record) {
  std::string line;
  // The fixed parts take at most 12 characters (1 + 2 + 6 for "notice" + 2 + 1), so 16 suffices
  // unless escaping lengthens a part.
  line.reserve(record.subsystem.size() + record.category.size() + record.message.size() + 16);
  appendEscaped(line, record.subsystem);
  line += '[';
  appendEscaped(line, record.category);
  line += "] ";
  line += logLevelName(record.level);
  line += ": ";
  appendEscaped(line, record.message);
  line += '\n';
  return line;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::debug(std::string_view message) const { write(LogLevel::Debug, message); }
void Logger::info(std::string_view message) const { write(LogLevel::Info, message); }
void Logger::notice(std::string_view message) const { write(LogLevel::Notice, message); }
void Logger::error(std::string_view message) const { write(LogLevel::Error, message); }
void Logger::fault(std::string_view message) const { write(LogLevel::Fault, message); }

void Logger::tagged(std::string_view tag, std::string_view message) const {
  std::string text;
  text.reserve(tag.size() + message.size() + 3);
  text += '[';
  text += tag;
  text += "] ";
  text += message;
  write(LogLevel::Notice, text);
}

void Logger::write(LogLevel level, std::string_view message) const {
  // Tested before the record is built, so a dropped debug line costs no string copies.
  if (level == LogLevel::Debug && !debugLoggingEnabled()) return;
  LogRecord record{level, subsystem_, category_, std::string(message)};
  // This shared copy keeps the sink alive during the call even if setLogSink replaces it
  // meanwhile. A replaced sink can therefore still receive a record after setLogSink has returned.
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = sinkStorage();
  }
  if (sink) {
    (*sink)(record);
  } else {
    writeToStandardError(formatLogLine(record));
  }
}

void setDefaultLogSubsystem(std::string subsystem) {
  std::lock_guard lock(defaultSubsystemMutex());
  defaultSubsystemStorage() = std::move(subsystem);
}

std::string defaultLogSubsystem() {
  std::lock_guard lock(defaultSubsystemMutex());
  return defaultSubsystemStorage();
}

Logger logger(std::string category) { return Logger(defaultLogSubsystem(), std::move(category)); }

LogSink setLogSink(LogSink sink) {
  std::shared_ptr<const LogSink> next;
  // An empty function is stored as a null pointer, which is what write tests for.
  if (sink) next = std::make_shared<const LogSink>(std::move(sink));
  std::shared_ptr<const LogSink> previous;
  {
    std::lock_guard lock(sinkMutex());
    previous = std::exchange(sinkStorage(), std::move(next));
  }
  return previous ? *previous : LogSink{};
}

bool debugLoggingEnabled() {
  int state = debugState.load(std::memory_order_acquire);
  // A negative state sends the first caller to the environment. The answer is then cached, so
  // later changes to the variable go unnoticed until the state is set back to -1.
  if (state < 0) {
    state = debugFromEnvironment() ? 1 : 0;
    debugState.store(state, std::memory_order_release);
  }
  return state == 1;
}

void setDebugLoggingEnabled(std::optional<bool> enabled) {
  debugState.store(enabled ? (*enabled ? 1 : 0) : -1, std::memory_order_release);
}

}  // namespace ls
