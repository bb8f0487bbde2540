#pragma once

// Pipes and socket pairs for the framing and relay tests, closed when they go out of scope.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace ls::test {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct DescriptorPair {
  Descriptor reader;  // for a socket pair both ends read and write
  Descriptor writer;

  static DescriptorPair pipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    return {Descriptor(fds[0]), Descriptor(fds[1])};
  }
  static DescriptorPair socketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair failed");
    return {Descriptor(fds[0]), Descriptor(fds[1])};
  }
  static DescriptorPair make(bool socket) { return socket ? socketPair() : pipe(); }
};

// Whether bytes are waiting to be read, without blocking.
inline bool hasPendingBytes(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

inline void writeRaw(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<std::size_t>(n);
  }
}

// Everything still buffered in the descriptor, without blocking.
inline std::string drainPending(int fd) {
  std::string bytes;
  char buffer[4096];
  while (hasPendingBytes(fd)) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

inline std::string header(std::uint32_t length) {
  return std::string(reinterpret_cast<const char*>(&length), sizeof length);
}

}  // namespace ls::test
