/*
 * Turns a request into a JSON object and back, with the command carried as text. Reading collects
 * the members in optionals, in whatever order they come, and builds the request only once the
 * object has ended.
 */
#include "bridge-protocol/chrome_bridge_request.h"

#include "bridge-protocol/message_fields.h"

namespace ls {

namespace mf = message_fields;

std::string_view ChromeBridgeRequest::toRaw(Command command) {
  switch (command) {
    case Command::enumerateTabs: return "enumerateTabs";
    case Command::captureTab: return "captureTab";
    case Command::ping: return "ping";
  }
  return {};
}

// Searches through toRaw, so both directions share one spelling. A new command must be added to
// this list as well as to the switch, or it would be written but refused on reading.
std::optional<ChromeBridgeRequest::Command> ChromeBridgeRequest::commandFromRaw(std::string_view raw) {
  for (Command command : {Command::enumerateTabs, Command::captureTab, Command::ping})
    if (toRaw(command) == raw) return command;
  return std::nullopt;
}

void ChromeBridgeRequest::appendJson(std::string& out) const {
  mf::encode(out, [&](bridge_json::Writer& w) {
    w.beginObject();
    w.key("protocolVersion");
    w.int64(protocolVersion);
    w.key("requestId");
    w.string(requestId.toString());
    w.key("command");
    w.string(toRaw(command));
    // An absent tabId leaves the member out instead of writing null.
    if (tabId) {
      w.key("tabId");
      w.int64(*tabId);
    }
    w.endObject();
  });
}

std::string ChromeBridgeRequest::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

ChromeBridgeRequest ChromeBridgeRequest::fromJson(std::string_view text) {
  return mf::decodeWhole(text, [](bridge_json::Reader& r) {
    std::optional<std::int64_t> version;
    std::optional<BridgeUuid> requestId;
    std::optional<Command> command;
    std::optional<std::int64_t> tabId;
    r.readObject([&](std::string_view key) {
      if (key == "protocolVersion") {
        version = mf::requiredInt64(r, key);
      } else if (key == "requestId") {
        requestId = mf::requiredUuid(r, key);
      } else if (key == "command") {
        command = commandFromRaw(mf::requiredString(r, key));
        // Fails at once, so that unknown text is reported as such and not as a missing command by
        // the check after the walk.
        if (!command) throw bridge_json::ReadError("member 'command' is not a known command");
      } else if (key == "tabId") {
        // The command is not consulted, so a captureTab without a tabId is read as well.
        tabId = mf::optionalInt64(r);
      } else {
        r.skipValue();
      }
    });
    return ChromeBridgeRequest{mf::require(version, "protocolVersion"), mf::require(requestId, "requestId"),
                               mf::require(command, "command"), tabId};
  });
}

}  // namespace ls
