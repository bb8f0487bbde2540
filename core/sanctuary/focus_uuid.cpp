/*
 * Converts identifiers to JSON text and back; the reader may dereference the parsed result only
 * because fail throws first.
 */
#include "core/sanctuary/focus_uuid.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

Json focusUuidToJson(const FocusUuid& id) { return id.toString(); }

FocusUuid focusUuidFromJson(const Json& value, std::string_view key) {
  auto id = FocusUuid::parse(json_fields::toString(value, key));
  if (!id) json_fields::fail(key, "is not a UUID");
  return *id;
}

}  // namespace ls
