#pragma once

// The app's side of the bridge socket: one request over one connection to the native-messaging
// host's socket, one response back, the connection closed. Send and receive are each bounded by
// the time-out. The socket file must be a socket that belongs to this user, or nothing is sent;
// a response over the socket's frame limit is refused before it is read.

#include <cstddef>
#include <filesystem>

#include "import/capture/chrome_bridge_requesting.h"

namespace ls {

class UnixSocketChromeBridgeRequester final : public ChromeBridgeRequesting {
 public:
  static constexpr double defaultTimeout = 12;
  // The longest path the socket address holds, counting its terminating zero.
  static const std::size_t maximumSocketPathBytes;

  // The time-out is raised to at least 1 second.
  UnixSocketChromeBridgeRequester(std::filesystem::path socketPath, double timeout = defaultTimeout);

  ChromeBridgeResponse send(const ChromeBridgeRequest& request) override;
  // A stop shuts the connection down, which ends a wait for the host at once.
  ChromeBridgeResponse send(const ChromeBridgeRequest& request, std::stop_token stop) override;

  const std::filesystem::path& socketPath() const { return socketPath_; }
  double timeout() const { return timeout_; }

  // One request over one connection. Throws ChromeBridgeProtocolError: ioFailed with errno for
  // socket, connection and I/O failures (ENAMETOOLONG for a path too long for the address, EACCES
  // for a socket file of another user, ENOTSOCK for an entry that is no socket), endOfStream when
  // the host closes early, payloadTooLarge for an answer over the limit, requestIdMismatch for an
  // answer to another request, and the framing's other errors.
  static ChromeBridgeResponse sendSynchronously(const ChromeBridgeRequest& request,
                                                const std::filesystem::path& socketPath, double timeout,
                                                std::stop_token stop = {});

 private:
  std::filesystem::path socketPath_;
  double timeout_;
};

}  // namespace ls
