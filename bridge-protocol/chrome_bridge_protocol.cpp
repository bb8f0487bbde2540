/*
 * Accepts only currentVersion: an older and a newer version throw alike, with both numbers in the
 * error.
 */
#include "bridge-protocol/chrome_bridge_protocol.h"

#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls::ChromeBridgeProtocol {

void validate(std::int64_t version) {
  if (version != currentVersion) throw ChromeBridgeProtocolError::unsupportedVersion(currentVersion, version);
}

}  // namespace ls::ChromeBridgeProtocol
