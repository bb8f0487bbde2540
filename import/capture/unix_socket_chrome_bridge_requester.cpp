#include "import/capture/unix_socket_chrome_bridge_requester.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/length_prefixed_json.h"

namespace ls {
namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

timeval toTimeval(double seconds) {
  // About thirty years; a longer limit is no limit in practice and must not overflow.
  constexpr double longest = 1.0e9;
  if (!(seconds < longest)) seconds = longest;
  timeval value{};
  const double whole = std::floor(seconds);
  value.tv_sec = static_cast<time_t>(whole);
  value.tv_usec = static_cast<suseconds_t>((seconds - whole) * 1'000'000);
  return value;
}

void setOption(int fd, int name, const void* value, socklen_t size) {
  if (::setsockopt(fd, SOL_SOCKET, name, value, size) != 0) throw ChromeBridgeProtocolError::ioFailed(errno);
}

// The host makes the socket in a folder only this user can enter; checking the entry itself as
// well keeps a request (and the page it asks for) from going to a listener someone else put there.
void requireOwnSocket(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw ChromeBridgeProtocolError::ioFailed(errno);
  if (!S_ISSOCK(info.st_mode)) throw ChromeBridgeProtocolError::ioFailed(ENOTSOCK);
  if (info.st_uid != ::getuid()) throw ChromeBridgeProtocolError::ioFailed(EACCES);
}

}  // namespace

const std::size_t UnixSocketChromeBridgeRequester::maximumSocketPathBytes = sizeof(sockaddr_un::sun_path);

UnixSocketChromeBridgeRequester::UnixSocketChromeBridgeRequester(std::filesystem::path socketPath, double timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout >= 1 ? timeout : 1) {}

ChromeBridgeResponse UnixSocketChromeBridgeRequester::send(const ChromeBridgeRequest& request) {
  return sendSynchronously(request, socketPath_, timeout_);
}

ChromeBridgeResponse UnixSocketChromeBridgeRequester::send(const ChromeBridgeRequest& request, std::stop_token stop) {
  return sendSynchronously(request, socketPath_, timeout_, std::move(stop));
}

ChromeBridgeResponse UnixSocketChromeBridgeRequester::sendSynchronously(const ChromeBridgeRequest& request,
                                                                        const std::filesystem::path& socketPath,
                                                                        double timeout, std::stop_token stop) {
  if (stop.stop_requested()) throw ChromeBridgeProtocolError::ioFailed(ECANCELED);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ChromeBridgeProtocolError::ioFailed(errno);
  Socket socket(fd);
  // Declared after the socket, so it is gone (and a running callback finished) before the
  // descriptor is closed and its number can be reused.
  const std::stop_callback cutOff(stop, [fd] { ::shutdown(fd, SHUT_RDWR); });

#ifdef SO_NOSIGPIPE
  const int one = 1;
  setOption(fd, SO_NOSIGPIPE, &one, sizeof one);
#endif  // elsewhere the framing writes with MSG_NOSIGNAL
  const timeval limit = toTimeval(timeout >= 1 ? timeout : 1);
  setOption(fd, SO_RCVTIMEO, &limit, sizeof limit);
  setOption(fd, SO_SNDTIMEO, &limit, sizeof limit);

  const std::string& path = socketPath.native();
  if (path.size() + 1 > maximumSocketPathBytes) throw ChromeBridgeProtocolError::ioFailed(ENAMETOOLONG);
  if (path.find('\0') != std::string::npos) throw ChromeBridgeProtocolError::ioFailed(EINVAL);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  requireOwnSocket(socketPath);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw ChromeBridgeProtocolError::ioFailed(errno);
  // A stop that came before the connection had nothing to shut down.
  if (stop.stop_requested()) throw ChromeBridgeProtocolError::ioFailed(ECANCELED);

  LengthPrefixedJSON::write(request, fd, ChromeBridgeProtocol::localSocketMaximumBytes);
  ChromeBridgeResponse response =
      LengthPrefixedJSON::read<ChromeBridgeResponse>(fd, ChromeBridgeProtocol::localSocketMaximumBytes);
  if (response.requestId != request.requestId)
    throw ChromeBridgeProtocolError::requestIdMismatch(request.requestId, response.requestId);
  return response;
}

}  // namespace ls
