/*
 * Runs the real helper executable with pipes on its standard streams and answers what it asks, as
 * the browser side would. The constructor spawns the host, sends the ready message, polls until
 * the socket listens and only then starts the thread that serves requests. That thread records
 * each request, passes it to the handler and writes the response back until the host or the
 * handler gives up. The destructor relies on order: the host must be gone before the join, and the
 * join must be over before the descriptors close.
 */
#include "tests/import/capture/bridge_host_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "core/channel/distribution_channel.h"
#include "tests/support/test_paths.h"

extern char** environ;

namespace ls::test {
namespace {

namespace stdfs = std::filesystem;

// The host binds its socket file before it listens on it, and a client that connects in between is
// refused; so the harness waits for the socket's listening flag, not for the file. The flag is read
// from the kernel's socket table, since a probing connection would be served as a request.
bool isListening(const stdfs::path& path) {
  constexpr unsigned long acceptsConnections = 0x10000;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the column titles
  // The path is the last column of a line. The leading space makes the whole column match, so
  // /tmp/a.sock is not found in /x/tmp/a.sock.
  const std::string suffix = " " + path.string();
  while (std::getline(table, line)) {
    // The length check comes first because the unsigned subtraction would wrap round on a shorter
    // line.
    if (line.size() < suffix.size() || line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::istringstream fields(line);
    std::string slot, references, protocol, flags;
    fields >> slot >> references >> protocol >> flags;
    // The column is hexadecimal without a prefix: 00010000 parses to 0x10000, which has the bit. A
    // matching line without it does not end the search.
    if (std::stoul(flags, nullptr, 16) & acceptsConnections) return true;
  }
  return false;
}

}  // namespace

stdfs::path BridgeHost::executable() { return bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"; }

BridgeHost::BridgeHost(const stdfs::path& dataHome, Extension extension) : extension_(std::move(extension)) {
  // Writing to a host that has gone must fail the write, not end the test run.
  ::signal(SIGPIPE, SIG_IGN);
  // The host works out this path on its own from XDG_DATA_HOME, so both sides must agree or the
  // wait below runs out.
  socketPath_ = DistributionChannel::forBundledHelper(executable()).applicationSupportDirectory(dataHome) /
                "chrome-bridge-v1.sock";

  // Close-on-exec keeps this process's ends out of the host. A host holding the write end of its
  // own input would never see it end.
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::vector<std::string> environment;
  // The inherited entry is left out so that the one added below is the only XDG_DATA_HOME; 14 is
  // the length of the compared prefix.
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0) environment.emplace_back(*entry);
  environment.push_back("XDG_DATA_HOME=" + dataHome.string());
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, which must not change from here until the
  // spawn.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = executable().string();
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicated descriptors lose the close-on-exec flag, so these two survive into the host.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // The host's ends are closed above, so no writer of the output pipe remains here and reads from
  // fromHost_ end when the host does.
  toHost_ = input[1];
  fromHost_ = output[0];
  if (spawned != 0) throw std::runtime_error("could not start " + program);

  // Sent before the thread exists, so no response can mix with it on the pipe.
  LengthPrefixedJSON::write(ChromeBridgeReady{ChromeBridgeProtocol::currentVersion, true}, toHost_,
                            ChromeBridgeProtocol::chromeToNativeHostMaximumBytes);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!isListening(socketPath_)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the host never listened");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Started last, when the members it uses are set. A throw further up then never destroys a
  // joinable thread, which would terminate the program.
  extensionThread_ = std::thread([this] { serveExtension(); });
}

int BridgeHost::waitForExit() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process is reaped now. Forgetting its id keeps the destructor from signalling a reused
      // one, and makes a second call return -1 at once.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

BridgeHost::~BridgeHost() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (extensionThread_.joinable()) extensionThread_.join();  // its reads end with the host's output
  // After the join, so the thread cannot be writing to a descriptor that is being closed.
  closeToHost();
  ::close(fromHost_);
}

std::vector<ChromeBridgeRequest> BridgeHost::received() const {
  std::lock_guard guard(mutex_);
  return received_;
}

// Ends only through an exception, and lets none leave the thread, since that would terminate the
// test run.
void BridgeHost::serveExtension() {
  try {
    for (;;) {
      auto request =
          LengthPrefixedJSON::read<ChromeBridgeRequest>(fromHost_, ChromeBridgeProtocol::nativeHostToChromeMaximumBytes);
      {
        // Recorded before the handler runs, so a request whose handler throws still shows up. The
        // lock is released first, so a handler may call received().
        std::lock_guard guard(mutex_);
        received_.push_back(request);
      }
      const ChromeBridgeResponse response = extension_(request);
      LengthPrefixedJSON::write(response, toHost_, ChromeBridgeProtocol::chromeToNativeHostMaximumBytes);
    }
  } catch (const ChromeBridgeProtocolError&) {
    // The host has gone.
  } catch (...) {
    closeToHost();  // the extension went away without answering
  }
}

BridgeHost::Extension tabsExtension(std::vector<ChromeBridgeWindow> windows, TabCapture capture) {
  return [windows = std::move(windows), capture = std::move(capture)](const ChromeBridgeRequest& received) {
    // Only the version and the request's own id are set; the switch fills in the one field that
    // answers the command.
    ChromeBridgeResponse response{ChromeBridgeProtocol::currentVersion, received.requestId, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    switch (received.command) {
      case ChromeBridgeRequest::Command::ping: response.extensionInstallType = "normal"; break;
      case ChromeBridgeRequest::Command::enumerateTabs: response.windows = windows; break;
      case ChromeBridgeRequest::Command::captureTab: {
        // A request without a tab id reaches the capture function as -1.
        auto answer = capture(received.tabId.value_or(-1));
        if (auto* html = std::get_if<std::string>(&answer)) {
          response.html = std::move(*html);
        } else {
          response.error = std::get<ChromeBridgeErrorPayload>(std::move(answer));
        }
        break;
      }
    }
    return response;
  };
}

// Both the thread and the destructor may come here; the -1 makes the second call do nothing.
void BridgeHost::closeToHost() {
  std::lock_guard guard(mutex_);
  if (toHost_ >= 0) ::close(toHost_);
  toHost_ = -1;
}

}  // namespace ls::test
