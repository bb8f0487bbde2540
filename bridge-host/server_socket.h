#pragma once

// The host's listening socket: a private Unix domain socket file, and its one-time clean-up.

#include <cstddef>
#include <filesystem>
#include <mutex>

#include "bridge-protocol/unix_socket_ownership.h"

namespace ls {

// The longest socket path in UTF-8 bytes, without the terminating zero. Linux would take 107; the
// shorter limit of the other platform keeps one rule for both.
inline constexpr std::size_t maximumSocketPathBytes = 103;

struct ServerSocket {
  int descriptor;
  UnixSocketIdentity identity;  // of the socket file, taken right after binding
};

// Opens the listening socket at the path: any old entry there is unlinked first; the new file is
// made mode 0600 and listened on with a backlog of 1. Throws ChromeBridgeHostError; a failure
// after the bind removes the new file again (while it is still ours) and closes the descriptor.
ServerSocket openServerSocket(const std::filesystem::path& socketPath);

// Shared by the accept loop, the sentinel watchdog and the signal waiter: whoever comes first
// unlinks the socket file (only while it still has the recorded identity) and closes the socket.
class ServerSocketCleanup {
 public:
  ServerSocketCleanup(ServerSocket server, std::filesystem::path socketPath)
      : server_(server), socketPath_(std::move(socketPath)) {}
  ServerSocketCleanup(const ServerSocketCleanup&) = delete;
  ServerSocketCleanup& operator=(const ServerSocketCleanup&) = delete;

  // True for the one call that did the work.
  bool closeOnce();

  const ServerSocket& server() const { return server_; }
  const std::filesystem::path& socketPath() const { return socketPath_; }

 private:
  const ServerSocket server_;
  const std::filesystem::path socketPath_;
  std::mutex lock_;
  bool didClose_ = false;
};

// Throws ChromeBridgeHostError peerNotAllowed unless the connected peer runs as this process's
// user (or systemCall "peer_credentials" when that cannot be told).
void requireSameUserPeer(int client);

}  // namespace ls
