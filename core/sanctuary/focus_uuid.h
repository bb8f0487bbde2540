#pragma once

// Identifiers of focus sessions, adoptions and fragments: random UUIDs in the 36-character
// hyphenated form, written in upper case and read in either case, as the bridge's are.

#include <functional>

#include "bridge-protocol/bridge_uuid.h"
#include "core/records/json_coding.h"

namespace ls {

using FocusUuid = BridgeUuid;

// A source of new identifiers; tests pass a counter.
using FocusUuidSource = std::function<FocusUuid()>;

// Orders identifiers by their bytes, for sets of them.
struct FocusUuidLess {
  bool operator()(const FocusUuid& a, const FocusUuid& b) const { return a.bytes < b.bytes; }
};

// The JSON text of an identifier, and the identifier of a JSON text (JsonError naming the key
// when it is not a UUID).
Json focusUuidToJson(const FocusUuid& id);
FocusUuid focusUuidFromJson(const Json& value, std::string_view key);

}  // namespace ls
