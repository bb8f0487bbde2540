#pragma once

// Failures of the host's own set-up and of a refused client; framing failures are
// ChromeBridgeProtocolError.

#include <cstdint>
#include <exception>
#include <string>

namespace ls {

class ChromeBridgeHostError : public std::exception {
 public:
  enum class Kind { systemCall, socketPathTooLong, extensionNotReady, peerNotAllowed };

  // A system call failed: "chrome_bridge_<name>_failed: errno=<code>".
  static ChromeBridgeHostError systemCall(std::string name, std::int32_t code);
  static ChromeBridgeHostError socketPathTooLong();
  static ChromeBridgeHostError extensionNotReady();
  // A client of another user reached the socket.
  static ChromeBridgeHostError peerNotAllowed(std::uint32_t uid);

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  std::int64_t code() const { return code_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const ChromeBridgeHostError& a, const ChromeBridgeHostError& b) {
    return a.kind_ == b.kind_ && a.name_ == b.name_ && a.code_ == b.code_;
  }

 private:
  ChromeBridgeHostError(Kind kind, std::string name, std::int64_t code, std::string description);

  Kind kind_;
  std::string name_;
  std::int64_t code_;
  std::string description_;
};

}  // namespace ls
