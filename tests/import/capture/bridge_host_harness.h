#pragma once

// The real native-messaging host of this build, started with its data folder in a temporary
// folder. The test plays the browser extension on the host's standard streams (on a thread of
// its own, answering each request with the handler's response) and the app on the host's socket.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls::test {

class BridgeHost {
 public:
  // The extension's answer to one request; an exception makes the extension go away instead.
  using Extension = std::function<ChromeBridgeResponse(const ChromeBridgeRequest&)>;

  // Starts the host, sends the extension's ready message and waits until the socket is there.
  BridgeHost(const std::filesystem::path& dataHome, Extension extension);
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  const std::filesystem::path& socketPath() const { return socketPath_; }
  // The requests the extension received, in order.
  std::vector<ChromeBridgeRequest> received() const;

  // Waits (at most a minute) for the host to end on its own; its exit status, or -1 when it did
  // not end or ended by a signal.
  int waitForExit();

  static std::filesystem::path executable();

 private:
  void serveExtension();
  void closeToHost();

  std::filesystem::path socketPath_;
  Extension extension_;
  pid_t pid_ = -1;
  int toHost_ = -1;    // the host's standard input
  int fromHost_ = -1;  // the host's standard output
  std::thread extensionThread_;
  mutable std::mutex mutex_;
  std::vector<ChromeBridgeRequest> received_;
};

// What a stand-in extension answers to a tab's capture: the page's HTML or the extension's error.
using TabCapture = std::function<std::variant<std::string, ChromeBridgeErrorPayload>(std::int64_t tabId)>;
// An extension that lists `windows`, captures tabs through `capture` and answers a ping as a
// normal install.
BridgeHost::Extension tabsExtension(std::vector<ChromeBridgeWindow> windows, TabCapture capture);

}  // namespace ls::test
