/*
 * Writes and reads the ready message as a JSON object whose two members are both required on
 * reading. Each value waits in an optional while the object is walked, so the members may come in
 * either order and a missing one can be told from 0 or false.
 */
#include "bridge-protocol/chrome_bridge_ready.h"

#include "bridge-protocol/message_fields.h"

namespace ls {

namespace mf = message_fields;

void ChromeBridgeReady::appendJson(std::string& out) const {
  mf::encode(out, [&](bridge_json::Writer& w) {
    w.beginObject();
    w.key("protocolVersion");
    w.int64(protocolVersion);
    w.key("ready");
    w.boolean(ready);
    w.endObject();
  });
}

std::string ChromeBridgeReady::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

ChromeBridgeReady ChromeBridgeReady::fromJson(std::string_view text) {
  return mf::decodeWhole(text, [](bridge_json::Reader& r) {
    std::optional<std::int64_t> version;
    std::optional<bool> ready;
    r.readObject([&](std::string_view key) {
      if (key == "protocolVersion") {
        version = mf::requiredInt64(r, key);
      } else if (key == "ready") {
        mf::refuseNull(r, key);
        ready = r.readBool();
      } else {
        // The unknown member's value must still be consumed, or the reader would not stand at the
        // next key.
        r.skipValue();
      }
    });
    return ChromeBridgeReady{mf::require(version, "protocolVersion"), mf::require(ready, "ready")};
  });
}

}  // namespace ls
