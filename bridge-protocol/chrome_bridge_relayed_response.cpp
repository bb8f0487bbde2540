/*
 * Carries a response through with its page text still escaped: the shared codec is given the
 * escapedHtml member and callbacks that read and write the text without decoding it, and decoded()
 * unescapes it on demand.
 */
#include "bridge-protocol/chrome_bridge_relayed_response.h"

#include "bridge-protocol/response_codec.h"

namespace ls {

void ChromeBridgeRelayedResponse::appendJson(std::string& out) const {
  response_codec::encode<ChromeBridgeRelayedResponse, &ChromeBridgeRelayedResponse::escapedHtml>(
      *this, out, [](bridge_json::Writer& w, const std::string& body) { w.escapedString(body); });
}

std::string ChromeBridgeRelayedResponse::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

ChromeBridgeRelayedResponse ChromeBridgeRelayedResponse::fromJson(std::string_view text) {
  // The copy into a std::string lets the message own its text apart from the input.
  return response_codec::decode<ChromeBridgeRelayedResponse, &ChromeBridgeRelayedResponse::escapedHtml>(
      text, [](bridge_json::Reader& r) { return std::string(r.readEscapedString()); });
}

ChromeBridgeResponse ChromeBridgeRelayedResponse::decoded() const {
  // Stays empty when there was no page text; an empty body instead becomes two quotes and reads as
  // an empty string.
  std::optional<std::string> html;
  if (escapedHtml) {
    // The body was checked when it was read; reading it again as a whole string decodes it.
    std::string quoted = "\"" + *escapedHtml + "\"";
    bridge_json::Reader reader(quoted);
    html = reader.readString();
  }
  return ChromeBridgeResponse{protocolVersion, requestId, windows, std::move(html), error, extensionInstallType,
                              browserName};
}

}  // namespace ls
