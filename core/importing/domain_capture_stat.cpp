#include "core/importing/domain_capture_stat.h"

#include <utility>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& out, const DomainCaptureStat& stat) {
  out = Json::object();
  out["domain"] = stat.domain;
  out["total"] = stat.total;
  out["okCount"] = stat.okCount;
  out["needsReviewCount"] = stat.needsReviewCount;
  out["skippedCount"] = stat.skippedCount;
  out["systemDiagnosticCount"] = stat.systemDiagnosticCount;
  out["sourceFailedCount"] = stat.sourceFailedCount;
  out["failedCount"] = stat.failedCount;
  out["fallbackCount"] = stat.fallbackCount;
  if (stat.topWarning) out["topWarning"] = toRaw(*stat.topWarning);
  json_fields::writeOptionalTime(out, "lastAttemptAt", stat.lastAttemptAt);
}

void from_json(const Json& in, DomainCaptureStat& stat) {
  using namespace json_fields;
  requireObject(in, "a domain capture stat");
  DomainCaptureStat decoded;
  decoded.domain = readString(in, "domain");
  decoded.total = readInt64(in, "total");
  decoded.okCount = readInt64(in, "okCount");
  decoded.needsReviewCount = readInt64(in, "needsReviewCount");
  decoded.skippedCount = readInt64(in, "skippedCount");
  decoded.systemDiagnosticCount = readInt64(in, "systemDiagnosticCount");
  decoded.sourceFailedCount = readInt64(in, "sourceFailedCount");
  decoded.failedCount = readInt64(in, "failedCount");
  decoded.fallbackCount = readInt64(in, "fallbackCount");
  if (const Json* warning = present(in, "topWarning")) decoded.topWarning = toEnum<ImportWarning>(*warning, "topWarning");
  decoded.lastAttemptAt = readOptionalTime(in, "lastAttemptAt");
  stat = std::move(decoded);
}

}  // namespace ls
