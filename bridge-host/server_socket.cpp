/*
 * Binds the host's Unix socket file, limits it to its owner and takes it down once.
 * openServerSocket returns the descriptor together with the identity of the file it bound, and
 * ServerSocketCleanup later unlinks by that identity, so a file that another host has since put at
 * the same path stays. requireSameUserPeer works on a connection already accepted and leaves
 * closing it to the caller.
 */
#include "bridge-host/server_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "bridge-host/chrome_bridge_host_error.h"

namespace ls {

ServerSocket openServerSocket(const std::filesystem::path& socketPath) {
  const std::string& path = socketPath.native();
  sockaddr_un address{};
  // The limit leaves out the terminating zero, so the array has to be strictly larger: a path of
  // 103 bytes copies 104.
  static_assert(sizeof address.sun_path > maximumSocketPathBytes);
  if (path.size() > maximumSocketPathBytes) throw ChromeBridgeHostError::socketPathTooLong();
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  // A file left by an earlier run goes; a live host elsewhere loses the path to this one.
  ::unlink(path.c_str());

  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) throw ChromeBridgeHostError::systemCall("socket", errno);
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(descriptor);
    throw ChromeBridgeHostError::systemCall("bind", error);
  }
  auto identity = UnixSocketOwnership::identity(socketPath);
  if (!identity) {
    int error = errno;
    ::close(descriptor);
    throw ChromeBridgeHostError::systemCall("stat_socket", error);
  }
  // Reads errno before the unlink and close can change it, and throws, so no step after a failed
  // one runs.
  auto failAfterBind = [&](const char* name) {
    int error = errno;
    UnixSocketOwnership::unlinkIfOwned(socketPath, *identity);
    ::close(descriptor);
    throw ChromeBridgeHostError::systemCall(name, error);
  };
  // The mode is set before listen: until then connections are refused, so no client gets in under
  // the wider mode that bind may have left.
  if (::chmod(path.c_str(), 0600) != 0) failAfterBind("chmod_socket");
  if (::listen(descriptor, 1) != 0) failAfterBind("listen");
  return ServerSocket{descriptor, *identity};
}

bool ServerSocketCleanup::closeOnce() {
  {
    // The lock covers only the flag. A caller that gets false may therefore return before the
    // winner has finished unlinking and closing.
    std::lock_guard guard(lock_);
    if (didClose_) return false;
    didClose_ = true;
  }
  UnixSocketOwnership::unlinkIfOwned(socketPath_, server_.identity);
  ::close(server_.descriptor);
  return true;
}

void requireSameUserPeer(int client) {
#if defined(SO_PEERCRED)
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    throw ChromeBridgeHostError::systemCall("peer_credentials", errno);
  uid_t uid = credentials.uid;
#else
  uid_t uid;
  gid_t gid;
  if (::getpeereid(client, &uid, &gid) != 0) throw ChromeBridgeHostError::systemCall("peer_credentials", errno);
#endif
  if (uid != ::geteuid()) throw ChromeBridgeHostError::peerNotAllowed(static_cast<std::uint32_t>(uid));
}

}  // namespace ls
