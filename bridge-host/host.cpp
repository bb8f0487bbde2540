#include "bridge-host/host.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "bridge-host/chrome_bridge_host_error.h"
#include "bridge-host/relay.h"
#include "bridge-host/server_socket.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/chrome_bridge_removal_sentinel.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "core/channel/distribution_channel.h"
#include "core/fs/files.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

constexpr auto kWatchdogPeriod = std::chrono::milliseconds(200);
// Connections served at once; a further one waits in the listen queue until one ends.
constexpr std::size_t kClientsAtOnce = 8;

// Whether the browser has closed the extension's end of standard input and nothing is left there to
// read. A hang-up stays reported once it has happened, so an answer still being read is no end.
bool extensionGone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) <= 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
  int unread = 0;
  return ::ioctl(STDIN_FILENO, FIONREAD, &unread) != 0 || unread == 0;
}

// Linux drops a signal whose disposition is "ignore" before any signalfd or sigwait sees it, so
// the signals are set to their default action and blocked in every thread instead, and read
// through a signalfd. This must run before any other thread starts, so that all inherit the mask.
sigset_t blockTerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  return signals;
}

// Ends the process, once the socket is closed and its file removed: at once on SIGINT or SIGTERM,
// and within 200 ms when the removal sentinel appears or the browser has gone, as browsers expect
// of a native-messaging host whose standard input ends. Its one thread is joined by cancel().
class EndWatcher {
 public:
  EndWatcher(stdfs::path folder, ServerSocketCleanup& cleanup, const sigset_t& signals)
      : folder_(std::move(folder)),
        cleanup_(cleanup),
        signals_(::signalfd(-1, &signals, SFD_CLOEXEC)),
        cancel_(::eventfd(0, EFD_CLOEXEC)) {
    if (signals_ < 0) throw ChromeBridgeHostError::systemCall("signalfd", errno);
    if (cancel_ < 0) throw ChromeBridgeHostError::systemCall("eventfd", errno);
    thread_ = std::thread([this] { loop(); });
  }

  // Stops the watcher; any thread may call it, and again.
  void cancel() {
    std::lock_guard lock(cancelMutex_);
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(cancel_, &one, sizeof one);
    thread_.join();
  }

 private:
  void loop() {
    pollfd entries[2] = {{signals_, POLLIN, 0}, {cancel_, POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(entries, 2, static_cast<int>(kWatchdogPeriod.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (entries[1].revents & POLLIN)) return;
      const bool signalled = ready > 0 && (entries[0].revents & POLLIN);
      if (signalled || ChromeBridgeRemovalSentinel::isPresent(folder_) || extensionGone()) {
        cleanup_.closeOnce();
        ::_exit(0);
      }
    }
  }

  const stdfs::path folder_;
  ServerSocketCleanup& cleanup_;
  const int signals_;
  const int cancel_;
  std::mutex cancelMutex_;
  std::thread thread_;
};

// The connections being served, each on a thread of its own, so that a client that is slow or
// sends nothing holds no other up; the extension still gets one request at a time (relay.h).
// Threads that have ended are joined as new ones start; none is detached.
class ClientThreads {
 public:
  // Waits until fewer than kClientsAtOnce are served.
  void waitForRoom() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
      joinEnded();
      return running_.size() < kClientsAtOnce;
    });
  }

  void start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    auto entry = running_.emplace(running_.end());
    entry->thread = std::thread([this, entry, work = std::move(work)] {
      work();
      std::lock_guard ended(mutex_);
      entry->ended = true;
      changed_.notify_all();
    });
  }

 private:
  struct Client {
    std::thread thread;
    bool ended = false;
  };

  // Under mutex_; an ended thread needs the lock no more.
  void joinEnded() {
    for (auto client = running_.begin(); client != running_.end();) {
      if (!client->ended) {
        ++client;
        continue;
      }
      client->thread.join();
      client = running_.erase(client);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Client> running_;
};

// One line on standard error for the client that just failed; the next one is served as usual.
void reportClientFailure() {
  try {
    throw;
  } catch (const std::exception& e) {
    writeErrorLine(e.what());
  } catch (...) {
    writeErrorLine("chrome_bridge_client_failed");
  }
}

}  // namespace

void writeErrorLine(const std::string& text) {
  std::string line = text + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

stdfs::path hostExecutablePath(const char* argv0) {
  std::error_code error;
  stdfs::path executable = stdfs::read_symlink("/proc/self/exe", error);
  if (!error) return executable;
  return argv0 ? stdfs::path(argv0) : stdfs::path();
}

void run(const stdfs::path& executable) {
  // A vanished peer must come back as EPIPE, never end the host.
  ::signal(SIGPIPE, SIG_IGN);
  keepFrameMemoryBetweenFrames();

  auto ready = LengthPrefixedJSON::read<ChromeBridgeReady>(STDIN_FILENO, ChromeBridgeProtocol::chromeToNativeHostMaximumBytes);
  if (!ready.ready) throw ChromeBridgeHostError::extensionNotReady();

  DistributionChannel channel = DistributionChannel::forBundledHelper(executable);
  stdfs::path folder = channel.applicationSupportDirectory();
  stdfs::path socketPath = folder / "chrome-bridge-v1.sock";

  if (ChromeBridgeRemovalSentinel::isPresent(folder)) ::_exit(0);

  fs::createDirectories(folder, stdfs::perms::owner_all);
  if (::chmod(folder.c_str(), 0700) != 0) throw ChromeBridgeHostError::systemCall("chmod_directory", errno);

  // Blocked before the socket exists, so a signal that comes while it is being set up waits for
  // the waiting thread and still removes the socket, instead of ending the host and leaving it.
  sigset_t signals = blockTerminationSignals();
  ServerSocket server = openServerSocket(socketPath);
  // Shared with threads that may still run while this one unwinds: it lives as long as the process.
  auto* cleanup = new ServerSocketCleanup(server, socketPath);

  auto* watchdog = new EndWatcher(folder, *cleanup, signals);

  // Ends the host with its error, once the socket is closed and its file removed.
  auto fail = [&](auto error) {
    watchdog->cancel();
    if (!cleanup->closeOnce()) {
      // A signal or the sentinel closed the socket and is ending the process with status 0.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    throw error;
  };

  // What ends the host from a client's thread, as the accept loop's failure ends it from this one.
  auto extensionLost = [watchdog, cleanup](const ExtensionStreamLost& lost) {
    watchdog->cancel();
    const bool closing = cleanup->closeOnce();
    if (closing && lost.is<ChromeBridgeProtocolError::EndOfStream>()) ::_exit(0);
    if (!closing) {
      // A signal or the sentinel closed the socket and is ending the process with status 0.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    writeErrorLine(lost.what());
    ::_exit(1);
  };

  ExtensionStreams extension;
  ClientThreads clients;
  for (;;) {
    clients.waitForRoom();
    int client = ::accept4(server.descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      fail(ChromeBridgeHostError::systemCall("accept", errno));
    }
    try {
      requireSameUserPeer(client);
    } catch (...) {
      reportClientFailure();
      ::close(client);
      continue;
    }
    clients.start([client, &extension, extensionLost] {
      try {
        handleClient(client, extension);
      } catch (const ExtensionStreamLost& lost) {
        ::close(client);
        extensionLost(lost);
      } catch (...) {
        reportClientFailure();
      }
      ::close(client);
    });
  }
}

}  // namespace ls
