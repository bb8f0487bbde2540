/*
 * Starts child programs with fork and execve and turns the way they end into one number. runToEnd
 * reads a program's two output streams through pipes until both close, then reaps it, while
 * BackgroundProcess sends them to a log file and leaves the program running as the leader of its
 * own group. Both build the argument and environment arrays before the fork, so the child
 * allocates nothing on its way to execve. Once the leader is reaped its result stays in status_,
 * which running() and stop() look at before they wait for it. tailOf reads the end of such a log.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ls::test {
namespace {

using Clock = std::chrono::steady_clock;

// An exit code lies between 0 and 255, so a death by signal cannot be mistaken for one: SIGKILL
// (9) gives 1009.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status); }

// The pointers lead into the strings themselves, so texts must outlive the result and stay
// unchanged. The closing null is how execve finds the end.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child after fork: default signal dispositions and no blocked signals, as a fresh program.
void resetSignals() {
  // A signal mask and an ignored SIGPIPE both survive execve, so the program would otherwise
  // inherit them from the test.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    // A changed name is dropped here and added below only with a value, so {"HOME", ""} removes
    // HOME and no name appears twice through a change.
    if (!changes.contains(name)) environment.push_back(std::move(text));
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) environment.push_back(name + "=" + value);
  return environment;
}

FinishedProcess runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         std::chrono::milliseconds deadline) {
  int out[2], err[2];
  // Close-on-exec shuts the original pipe ends at execve; the copies dup2 makes on 1 and 2 do not
  // carry the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe2 failed");
  }
  std::vector<std::string> args = argv, env = environment;
  auto argp = pointersTo(args);
  auto envp = pointersTo(env);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    resetSignals();
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);

  FinishedProcess result;
  auto end = Clock::now() + deadline;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  bool late = false;
  // Both pipes are drained together: reading one to its end first could leave the program blocked
  // on the other once that is full.
  while (open > 0) {
    // Counted anew each round against a fixed end, so a program that keeps writing cannot stretch
    // the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    int n = ::poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll passes over negative descriptors, so the ended stream is left alone while the other
        // is still read.
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  for (auto& entry : fds)
    if (entry.fd >= 0) ::close(entry.fd);
  // Killed before the wait, which would otherwise last as long as the program does; the throw
  // comes after it, so no zombie is left.
  if (late) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) throw std::runtime_error("'" + argv.front() + "' did not finish in time");
  result.exitStatus = statusOf(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                     const std::filesystem::path& logFile) {
  std::vector<std::string> args = argv, env = environment;
  auto argp = pointersTo(args);
  auto envp = pointersTo(env);
  std::string log = logFile.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDONLY);
    int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    // 126 tells a failed redirection from a failed execve, which gives 127.
    if (devNull < 0 || logFd < 0) ::_exit(126);
    ::dup2(devNull, 0);
    ::dup2(logFd, 1);
    ::dup2(logFd, 2);
    resetSignals();
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  // Set from both sides, so the group exists before either goes on.
  ::setpgid(pid_, pid_);
}

BackgroundProcess::~BackgroundProcess() { stop(); }

bool BackgroundProcess::running() {
  if (status_) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  // waitpid gives 0 while the child still runs, so the result is stored only when the child has
  // been reaped.
  if (done == pid_) status_ = statusOf(status);
  return !status_;
}

void BackgroundProcess::stop(std::chrono::milliseconds grace) {
  // A second call, such as the destructor's after an explicit stop, ends here. With pid_ at -1,
  // the kill(-pid_) below would address process 1.
  if (pid_ <= 0) return;
  if (running()) {
    // The leader alone: a browser ends its own helpers and reaps them, where killing the whole
    // group at once would leave them to whoever adopts orphans.
    ::kill(pid_, SIGTERM);
    auto end = Clock::now() + grace;
    while (running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // What is left of the group (the browser's helpers) goes too, and the leader is reaped.
  ::kill(-pid_, SIGKILL);
  // running() may have reaped the leader already. Another waitpid would then fail and leave status
  // at 0, which reads as a normal exit.
  if (!status_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = statusOf(status);
  }
  pid_ = -1;
}

std::string tailOf(const std::filesystem::path& file, std::size_t lines) {
  std::ifstream in(file);
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(std::move(line));
    // Dropping the oldest line at once keeps no more than the wanted number in memory, however
    // long the log is.
    if (last.size() > lines) last.pop_front();
  }
  std::string text;
  for (const auto& line : last) text += line + "\n";
  return text;
}

}  // namespace ls::test
