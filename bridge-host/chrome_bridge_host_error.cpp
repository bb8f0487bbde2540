/*
 * Builds each kind of host error through a named factory, which fixes the description that what()
 * returns and fills name and code only where the kind has them.
 */
#include "bridge-host/chrome_bridge_host_error.h"

#include <utility>

namespace ls {

ChromeBridgeHostError::ChromeBridgeHostError(Kind kind, std::string name, std::int64_t code, std::string description)
    : kind_(kind), name_(std::move(name)), code_(code), description_(std::move(description)) {}

ChromeBridgeHostError ChromeBridgeHostError::systemCall(std::string name, std::int32_t code) {
  // Composed before name is moved from on the next line; "accept" with 24 gives
  // "chrome_bridge_accept_failed: errno=24".
  std::string description = "chrome_bridge_" + name + "_failed: errno=" + std::to_string(code);
  return ChromeBridgeHostError(Kind::systemCall, std::move(name), code, std::move(description));
}

ChromeBridgeHostError ChromeBridgeHostError::socketPathTooLong() {
  return ChromeBridgeHostError(Kind::socketPathTooLong, {}, 0, "chrome_bridge_socket_path_too_long");
}

ChromeBridgeHostError ChromeBridgeHostError::extensionNotReady() {
  return ChromeBridgeHostError(Kind::extensionNotReady, {}, 0, "chrome_bridge_extension_not_ready");
}

ChromeBridgeHostError ChromeBridgeHostError::peerNotAllowed(std::uint32_t uid) {
  // The user id doubles as the code, so refusals of different users compare unequal.
  return ChromeBridgeHostError(Kind::peerNotAllowed, {}, uid, "chrome_bridge_peer_not_allowed: uid=" + std::to_string(uid));
}

}  // namespace ls
