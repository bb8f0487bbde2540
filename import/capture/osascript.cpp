/*
 * Runs a script in a child process and turns its exit status and two output streams into a
 * returned string or a thrown error. The source is split into lines that become arguments, the
 * child's output is read to its end, and only then is the child waited for. Standard error is
 * interpreted only when the child did not exit with 0. Pipe ends sit in owners that close them, so
 * a throw on the way leaves none open.
 */
#include "import/capture/osascript.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/text/regex.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"

extern char** environ;

namespace ls::Osascript {
namespace {

namespace stdfs = std::filesystem;

// Sole owner of a descriptor, with -1 for none. Declaring the moves removes the copies, so no two
// objects close the same number.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    // The release comes first, so a self-move keeps its descriptor: fd_ is already -1 when reset
    // tests it, and nothing is closed.
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

std::optional<Pipe> makePipe() {
  int fds[2];
  // Close-on-exec keeps these descriptors out of spawned programs. The child still gets its ends,
  // because the copies dup2 makes do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Reads both pipes to their end, so that neither fills up while the other is waited on.
void drain(int out, int err, std::string& outText, std::string& errText) {
  pollfd entries[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* targets[2] = {&outText, &errText};
  int open = 2;
  while (open > 0) {
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (entries[i].fd < 0 || entries[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = ::read(entries[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores a negative descriptor, so a finished pipe drops out while the other is
        // still read. End of file and a real read error both end here; an interrupted read is
        // tried again in the next round.
        entries[i].fd = -1;
        --open;
      }
    }
  }
}

// Keeps empty lines: "a\nb\n" gives "a", "b" and "". An empty script still gives one empty line,
// so there is at least one "-e"; without any, osascript would read its script from standard input.
std::vector<std::string> lines(const std::string& script) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto end = script.find('\n', start);
    out.push_back(script.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::optional<stdfs::path> find() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view folders(path);
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    // An empty or relative entry names the current folder, which is not a place to take programs from.
    if (folder.empty() || folder.front() != '/') continue;
    const stdfs::path candidate = stdfs::path(folder) / "osascript";
    struct stat info {};
    // The file type matters because a searchable folder passes the X_OK test too. stat follows
    // links, so a link to the program counts.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> errorMessage(std::string_view standardError) {
  // "12:20: execution error: No window. (-1728)" gives "No window.". The lazy group leaves the
  // trailing number to the optional part after it, and DotAll lets a message run over several
  // lines.
  static const Regex form(R"(^\s*-?\d+:-?\d+:\s*[^:\n]*error:\s*(.*?)(?:\s*\(-?\d+\))?\s*$)", Regex::DotAll);
  auto match = form.find(standardError);
  if (!match) return std::nullopt;
  std::string message = text::trimWhitespace(match->group(1));
  if (message.empty()) return std::nullopt;
  return message;
}

std::string resultText(std::string_view standardOutput) {
  // One line feed at most goes, so "a\n\n" gives "a\n" and line feeds of the result itself
  // survive.
  if (standardOutput.ends_with('\n')) standardOutput.remove_suffix(1);
  return std::string(standardOutput);
}

std::string run(const std::string& script) {
  const auto program = find();
  if (!program) throw ChromeCaptureError::automationFailed(std::string(unavailableMessage));
  // An argument cannot carry a NUL byte; such a source cannot be handed over at all.
  if (script.find('\0') != std::string::npos) throw ChromeCaptureError::automationFailed(std::string(sourceRefusedMessage));

  std::vector<std::string> arguments{program->string()};
  for (std::string& line : lines(script)) {
    arguments.emplace_back("-e");
    arguments.push_back(std::move(line));
  }
  // The pointers are taken only once the argument list is complete, since a growing vector moves
  // its strings and would leave earlier pointers dangling.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  auto out = makePipe();
  auto err = makePipe();
  if (!out || !err) throw ChromeCaptureError::automationFailed(std::string(executionFailedMessage));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends before reading; while it held them, the pipes would
  // never report end of file and drain would not return.
  out->write.reset();
  err->write.reset();
  if (spawned != 0) throw ChromeCaptureError::automationFailed(std::string(executionFailedMessage));

  std::string outText, errText;
  // Waiting for the exit first could hang, with the child blocked on writing to a full pipe.
  drain(out->read.get(), err->read.get(), outText, errText);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return resultText(outText);
  throw ChromeCaptureError::automationFailed(errorMessage(errText).value_or(std::string(executionFailedMessage)));
}

}  // namespace ls::Osascript
