#pragma once

// Shared pieces of the message codecs: required and optional members, and the mapping of JSON
// faults to the bridge error. Internal to this library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge-protocol/bridge_json.h"
#include "bridge-protocol/bridge_uuid.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls::message_fields {

inline void refuseNull(bridge_json::Reader& reader, std::string_view key) {
  if (reader.consumeNull()) throw bridge_json::ReadError("member '" + std::string(key) + "' is null");
}

inline std::int64_t requiredInt64(bridge_json::Reader& reader, std::string_view key) {
  refuseNull(reader, key);
  return reader.readInt64();
}

inline std::string requiredString(bridge_json::Reader& reader, std::string_view key) {
  refuseNull(reader, key);
  return reader.readString();
}

inline BridgeUuid requiredUuid(bridge_json::Reader& reader, std::string_view key) {
  std::string text = requiredString(reader, key);
  auto uuid = BridgeUuid::parse(text);
  if (!uuid) throw bridge_json::ReadError("member '" + std::string(key) + "' is not a UUID");
  return *uuid;
}

// Null and a missing member both mean absent.
inline std::optional<std::int64_t> optionalInt64(bridge_json::Reader& reader) {
  if (reader.consumeNull()) return std::nullopt;
  return reader.readInt64();
}

inline std::optional<std::string> optionalString(bridge_json::Reader& reader) {
  if (reader.consumeNull()) return std::nullopt;
  return reader.readString();
}

template <class T>
T require(std::optional<T>& value, std::string_view key) {
  if (!value) throw bridge_json::ReadError("missing member '" + std::string(key) + "'");
  return std::move(*value);
}

// Runs a decoder over the whole text, which must hold exactly one value.
template <class F>
auto decodeWhole(std::string_view text, F&& decode) {
  try {
    bridge_json::Reader reader(text);
    auto value = decode(reader);
    reader.finish();
    return value;
  } catch (const bridge_json::ReadError& e) {
    throw ChromeBridgeProtocolError::invalidJSON(e.what());
  }
}

template <class F>
void encode(std::string& out, F&& write) {
  std::size_t start = out.size();
  try {
    bridge_json::Writer writer(out);
    write(writer);
  } catch (const bridge_json::WriteError& e) {
    out.resize(start);
    throw ChromeBridgeProtocolError::invalidJSON(e.what());
  }
}

}  // namespace ls::message_fields
