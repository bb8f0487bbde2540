#include "bridge-protocol/chrome_bridge_host_session.h"

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls {

ChromeBridgeResponse ChromeBridgeHostSession::forward(const ChromeBridgeRequest& request,
                                                      const SendToExtension& sendToExtension) const {
  ChromeBridgeProtocol::validate(request.protocolVersion);
  ChromeBridgeResponse response = sendToExtension(request);
  ChromeBridgeProtocol::validate(response.protocolVersion);
  if (response.requestId != request.requestId)
    throw ChromeBridgeProtocolError::requestIdMismatch(request.requestId, response.requestId);
  return response;
}

}  // namespace ls
