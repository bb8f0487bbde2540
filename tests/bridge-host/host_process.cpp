/*
 * Starts the host as a child process with its three standard streams on pipes, and gives the test
 * both ends of the conversation: length-prefixed JSON over standard input and output, and a Unix
 * socket to connect to. The constructor forks and executes, the send and read methods then work on
 * the parent's pipe ends, and the exit status is kept once the child has been reaped, so that it
 * is neither waited for nor killed again. Reads, connecting and waiting for the exit share one
 * pattern: a deadline fixed at the start of the call and an exception when it passes.
 */
#include "tests/bridge-host/host_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "core/channel/distribution_channel.h"
#include "tests/support/test_paths.h"

extern char** environ;

namespace ls::test {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting for ever. A deadline already
// passed gives 0, which makes poll look once and return.
int remainingMilliseconds(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the descriptor is readable (or at its end); false when the deadline passes.
bool waitReadable(int fd, Clock::time_point deadline) {
  // The time left is computed again on each round, so signals that interrupt poll cannot stretch
  // the wait beyond the deadline.
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    int n = ::poll(&entry, 1, remainingMilliseconds(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Close-on-exec keeps the child from carrying the original pipe ends into the host. If it held a
// write end of its own standard input, closing the parent's end would never show up there as the
// end of input. The copies made by dup2 do not inherit the flag.
std::pair<Descriptor, Descriptor> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

}  // namespace

stdfs::path hostExecutable() { return bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"; }

stdfs::path hostFolder(const stdfs::path& dataHome) {
  return DistributionChannel::forBundledHelper(hostExecutable()).applicationSupportDirectory(dataHome);
}

stdfs::path copyHostInto(const stdfs::path& folder) {
  using stdfs::perms;
  constexpr perms readable = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  constexpr perms runnable = readable | perms::owner_exec | perms::group_exec | perms::others_exec;
  stdfs::path bundle = bundleContentsDir();
  stdfs::path app = folder / bundle.parent_path().filename();
  stdfs::path executable = app / "Contents" / "Helpers" / hostExecutable().filename();
  stdfs::create_directories(executable.parent_path());
  // Set explicitly because the umask may have narrowed the folders as they were created. Folders
  // above the given one are left as they are, so userCanRun still has to check the whole path.
  for (const auto& made : {folder, app, app / "Contents", executable.parent_path()}) stdfs::permissions(made, runnable);
  stdfs::copy_file(bundle / "Info.plist", app / "Contents" / "Info.plist");
  stdfs::permissions(app / "Contents" / "Info.plist", readable);
  stdfs::copy_file(hostExecutable(), executable);
  stdfs::permissions(executable, runnable);
  return executable;
}

// Tries it in a child, since giving up root cannot be undone in the test process. Failing to fork
// or to switch user counts as no.
bool userCanRun(uid_t user, const stdfs::path& executable) {
  std::string path = executable.string();
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The user goes last: once root is given up, the groups can no longer be changed. setuid
    // called as root also changes the real user, which is the one access checks.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One deadline covers all the reads together. The end of the stream and a read error both end the
// loop with the bytes so far, so callers tell a closed peer by the shorter result.
std::string readWithin(int fd, std::size_t n) {
  auto deadline = Clock::now() + kDeadline;
  std::string bytes;
  while (bytes.size() < n) {
    if (!waitReadable(fd, deadline)) throw std::runtime_error("timed out waiting for bytes");
    char buffer[65536];
    // Asking for no more than is missing leaves the bytes of a following frame in the pipe for the
    // next call.
    ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, n - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

HostProcess::HostProcess(const Options& options) : dataHome_(options.dataHome) {
  auto [stdinRead, stdinWrite] = makePipe();
  auto [stdoutRead, stdoutWrite] = makePipe();
  auto [stderrRead, stderrWrite] = makePipe();

  // Everything the child needs is built before the fork, because allocating memory after it is not
  // async-signal-safe.
  std::string executable = (options.executable.empty() ? hostExecutable() : options.executable).string();
  std::vector<std::string> environment;
  // The inherited entry is dropped so that the one added below is the only one; with two of the
  // same name, which one counts would be up to the reader.
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0) environment.emplace_back(*entry);
  environment.push_back("XDG_DATA_HOME=" + options.dataHome.string());
  std::vector<char*> envp;
  // These pointers lead into the strings of the vector, which must not change from here on.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* argv[] = {executable.data(), nullptr};
  std::optional<uid_t> runAs = options.runAs;

  pid_ = ::fork();
  // Throwing here leaves the object unbuilt, so the destructor does not run and never signals a
  // pid of -1.
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    ::dup2(stdinRead.get(), 0);
    ::dup2(stdoutWrite.get(), 1);
    ::dup2(stderrWrite.get(), 2);
    // A blocked signal mask and an ignored SIGPIPE both survive execve, so they are reset to keep
    // the test runner's settings from reaching the host.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (runAs) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(*runAs) != 0 || ::setuid(*runAs) != 0) ::_exit(126);
    }
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  // Only the parent's ends are kept. The child's ends close with the locals on return, which is
  // what lets a read see the end of the stream once the host exits.
  stdin_ = std::move(stdinWrite);
  stdout_ = std::move(stdoutRead);
  stderr_ = std::move(stderrRead);
}

// Kills only a child not yet reaped, as after a failed check or a timeout in waitForExit; a reaped
// pid may already belong to another process.
HostProcess::~HostProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

stdfs::path HostProcess::socketPath() const { return hostFolder(dataHome_) / "chrome-bridge-v1.sock"; }

void HostProcess::sendReady(bool ready, std::int64_t version) {
  std::string json = ChromeBridgeReady{version, ready}.toJson();
  writeToStdin(header(static_cast<std::uint32_t>(json.size())) + json);
}

void HostProcess::writeToStdin(const std::string& bytes) { writeRaw(stdin_.get(), bytes); }

ChromeBridgeRequest HostProcess::readRequest() {
  std::string head = readWithin(stdout_.get(), 4);
  if (head.size() != 4) throw std::runtime_error("host closed its standard output");
  std::uint32_t length = 0;
  // The length is in the machine's own byte order, as Chrome's native messaging defines it.
  std::memcpy(&length, head.data(), 4);
  return LengthPrefixedJSON::decode<ChromeBridgeRequest>(head + readWithin(stdout_.get(), length),
                                                         ChromeBridgeProtocol::nativeHostToChromeMaximumBytes);
}

void HostProcess::sendResponse(const ChromeBridgeResponse& response) {
  writeToStdin(LengthPrefixedJSON::encode(response, ChromeBridgeProtocol::chromeToNativeHostMaximumBytes));
}

// Bytes read beyond the line feed stay in errorBuffer_ for the next call or for remainingErrors.
std::string HostProcess::readErrorLine() {
  auto deadline = Clock::now() + kDeadline;
  for (;;) {
    if (auto end = errorBuffer_.find('\n'); end != std::string::npos) {
      std::string line = errorBuffer_.substr(0, end);
      errorBuffer_.erase(0, end + 1);
      return line;
    }
    if (!waitReadable(stderr_.get(), deadline)) throw std::runtime_error("timed out waiting for an error line");
    char buffer[4096];
    ssize_t got = ::read(stderr_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("standard error closed without a line");
    errorBuffer_.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reads to the end of the stream, so it throws at the deadline if the host still runs; call it
// after waitForExit.
std::string HostProcess::remainingErrors() {
  std::string rest = std::move(errorBuffer_);
  errorBuffer_.clear();
  rest += readWithin(stderr_.get(), SIZE_MAX);
  return rest;
}

void HostProcess::signal(int number) { ::kill(pid_, number); }

int HostProcess::waitForExit() {
  if (status_) return *status_;
  auto deadline = Clock::now() + kDeadline;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Exit codes end at 255, so adding 1000 keeps death by a signal apart from them: SIGKILL,
      // number 9, gives 1009.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      return *status_;
    }
    if (Clock::now() > deadline) throw std::runtime_error("the host did not exit in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Descriptor connectTo(const stdfs::path& socketPath) {
  auto deadline = Clock::now() + kDeadline;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is not written, so the path stays terminated; a
  // longer one would be cut short.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  for (;;) {
    // Each attempt takes a new socket, since the state of one after a failed connect is
    // unspecified.
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (Clock::now() > deadline) throw std::runtime_error("the host never listened at " + socketPath.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace ls::test
