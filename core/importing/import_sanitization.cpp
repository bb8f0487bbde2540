/*
 * Converts image counts to and from a JSON object with three required integer keys.
 */
#include "core/importing/import_sanitization.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& out, const ImportImageCounts& counts) {
  out = Json::object();
  out["discovered"] = counts.discovered();
  out["materialized"] = counts.materialized();
  out["retained"] = counts.retained();
}

void from_json(const Json& in, ImportImageCounts& counts) {
  using namespace json_fields;
  requireObject(in, "image counts");
  // ImportImageCounts::decoded takes three integers of the same type, so swapping two of them
  // would compile and mix up the counts.
  counts = ImportImageCounts::decoded(readInt64(in, "discovered"), readInt64(in, "materialized"),
                                      readInt64(in, "retained"));
}

}  // namespace ls
