/*
 * Wraps the caller's send function in the version and id checks. Both forward overloads run the
 * same template and differ only in the response type, so a change to the checks reaches both.
 */
#include "bridge-protocol/chrome_bridge_host_session.h"

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls {
namespace {

// Response needs only a protocolVersion and a requestId; it is named explicitly because it cannot
// be deduced from Send.
template <class Response, class Send>
Response checkedForward(const ChromeBridgeRequest& request, const Send& sendToExtension) {
  ChromeBridgeProtocol::validate(request.protocolVersion);
  Response response = sendToExtension(request);
  // Checked before the id, so an answer that is wrong in both is reported as an unsupported
  // version.
  ChromeBridgeProtocol::validate(response.protocolVersion);
  if (response.requestId != request.requestId)
    throw ChromeBridgeProtocolError::requestIdMismatch(request.requestId, response.requestId);
  return response;
}

}  // namespace

ChromeBridgeResponse ChromeBridgeHostSession::forward(const ChromeBridgeRequest& request,
                                                      const SendToExtension& sendToExtension) const {
  return checkedForward<ChromeBridgeResponse>(request, sendToExtension);
}

ChromeBridgeRelayedResponse ChromeBridgeHostSession::forward(const ChromeBridgeRequest& request,
                                                             const RelayToExtension& sendToExtension) const {
  return checkedForward<ChromeBridgeRelayedResponse>(request, sendToExtension);
}

}  // namespace ls
