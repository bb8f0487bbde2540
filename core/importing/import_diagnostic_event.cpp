/*
 * Builds the diagnostic view of an import attempt and moves it to and from JSON. The constructor
 * corrects negative measurements, while decoding writes the private fields directly and so
 * bypasses that correction. Encoding and decoding must agree on each key and on the failure code
 * being optional.
 */
#include "core/importing/import_diagnostic_event.h"

#include <utility>

#include "core/importing/import_attempt.h"
#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

// Only the two measurements are adjusted: a byte count of -5 is held as 0, and 12 stays 12. The
// domain is taken as given, so it has to be sanitized before it gets here.
ImportDiagnosticEvent::ImportDiagnosticEvent(Timestamp occurredAt, std::string domain, ImportEntryPoint entryPoint,
                                             ImportSourceKind sourceKind, ImportAttemptResult result,
                                             std::optional<ImportFailureCode> failureCode,
                                             ImportSanitizationMode sanitizationMode, ImportImageCounts imageCounts,
                                             std::int64_t contentByteCount, double durationMilliseconds)
    : occurredAt_(occurredAt),
      domain_(std::move(domain)),
      entryPoint_(entryPoint),
      sourceKind_(sourceKind),
      result_(result),
      failureCode_(failureCode),
      sanitizationMode_(sanitizationMode),
      imageCounts_(imageCounts),
      contentByteCount_(nonNegativeByteCount(contentByteCount)),
      durationMilliseconds_(nonNegativeDuration(durationMilliseconds)) {}

void to_json(Json& out, const ImportDiagnosticEvent& event) {
  out = Json::object();
  out["occurredAt"] = timestampToJson(event.occurredAt_);
  out["domain"] = event.domain_;
  out["entryPoint"] = toRaw(event.entryPoint_);
  out["sourceKind"] = toRaw(event.sourceKind_);
  out["result"] = toRaw(event.result_);
  if (event.failureCode_) out["failureCode"] = toRaw(*event.failureCode_);
  out["sanitizationMode"] = toRaw(event.sanitizationMode_);
  out["imageCounts"] = event.imageCounts_;
  out["contentByteCount"] = event.contentByteCount_;
  out["durationMilliseconds"] = event.durationMilliseconds_;
}

// Fills a local event and assigns it last, so a throw halfway through leaves the caller's event as
// it was.
void from_json(const Json& in, ImportDiagnosticEvent& event) {
  using namespace json_fields;
  requireObject(in, "an import diagnostic event");
  ImportDiagnosticEvent decoded;
  decoded.occurredAt_ = readTime(in, "occurredAt");
  decoded.domain_ = readString(in, "domain");
  decoded.entryPoint_ = readEnum<ImportEntryPoint>(in, "entryPoint");
  decoded.sourceKind_ = readEnum<ImportSourceKind>(in, "sourceKind");
  decoded.result_ = readEnum<ImportAttemptResult>(in, "result");
  // The one optional key: without it the code stays empty, matching what encoding leaves out. A
  // value that is there must still name a known code.
  if (const Json* code = present(in, "failureCode")) decoded.failureCode_ = toEnum<ImportFailureCode>(*code, "failureCode");
  decoded.sanitizationMode_ = readEnum<ImportSanitizationMode>(in, "sanitizationMode");
  decoded.imageCounts_ = required(in, "imageCounts").get<ImportImageCounts>();
  decoded.contentByteCount_ = readInt64(in, "contentByteCount");
  decoded.durationMilliseconds_ = readDouble(in, "durationMilliseconds");
  event = std::move(decoded);
}

}  // namespace ls
