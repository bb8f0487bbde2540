/*
 * Binds the shared response codec to the html member, with callbacks that write and read the page
 * text as an ordinary JSON string, so html holds decoded text in memory and is escaped again on
 * writing.
 */
#include "bridge-protocol/chrome_bridge_response.h"

#include "bridge-protocol/response_codec.h"

namespace ls {

void ChromeBridgeResponse::appendJson(std::string& out) const {
  response_codec::encode<ChromeBridgeResponse, &ChromeBridgeResponse::html>(
      *this, out, [](bridge_json::Writer& w, const std::string& html) { w.string(html); });
}

std::string ChromeBridgeResponse::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

ChromeBridgeResponse ChromeBridgeResponse::fromJson(std::string_view text) {
  return response_codec::decode<ChromeBridgeResponse, &ChromeBridgeResponse::html>(
      text, [](bridge_json::Reader& r) { return r.readString(); });
}

}  // namespace ls
