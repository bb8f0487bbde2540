/*
 * Builds import attempt records and carries them to and from JSON. The long constructor clamps
 * sizes and fills a missing length bucket, while from_json starts from a default record and sets
 * its fields one by one, so values read from JSON bypass that adjustment. Enums travel as their
 * raw texts, and the two JSON functions must agree on every key. An absent failure code is the one
 * key to_json leaves out.
 */
#include "core/importing/import_attempt.h"

#include <utility>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

// Inside the initialisers a bare name means the parameter, not the member of the same name, so the
// bucket is computed from the passed contentLength whatever the order of the members. A byte count
// of -5 is stored as 0 and a NaN duration as 0, but a contentLength of -5 stays -5.
ImportAttempt::ImportAttempt(std::int64_t id, std::string domain, std::string sourceUrl, ImportSourceKind sourceKind,
                             CapturePath capturePath, ImportAttemptResult result, ImportEntryPoint entryPoint,
                             ImportSanitizationMode sanitizationMode, ImportImageCounts imageCounts,
                             std::int64_t contentByteCount, double durationMilliseconds,
                             std::optional<ImportFailureCode> failureCode, std::vector<ImportWarning> warnings,
                             bool usedFallback, std::int64_t contentLength,
                             std::optional<ImportContentLengthBucket> contentLengthBucket, std::string extractor,
                             std::string failureReason, bool isFunctionalSurface, Timestamp occurredAt)
    : id(id),
      domain(std::move(domain)),
      sourceUrl(std::move(sourceUrl)),
      sourceKind(sourceKind),
      capturePath(capturePath),
      result(result),
      entryPoint(entryPoint),
      sanitizationMode(sanitizationMode),
      imageCounts(imageCounts),
      contentByteCount(nonNegativeByteCount(contentByteCount)),
      durationMilliseconds(nonNegativeDuration(durationMilliseconds)),
      failureCode(failureCode),
      warnings(std::move(warnings)),
      usedFallback(usedFallback),
      contentLength(contentLength),
      contentLengthBucket(contentLengthBucket.value_or(importContentLengthBucket(contentLength))),
      extractor(std::move(extractor)),
      failureReason(std::move(failureReason)),
      isFunctionalSurface(isFunctionalSurface),
      occurredAt(occurredAt) {}

void to_json(Json& out, const ImportAttempt& attempt) {
  // Starts as an array so that an attempt without warnings writes an empty list; from_json refuses
  // a value that is not an array.
  Json warnings = Json::array();
  for (ImportWarning warning : attempt.warnings) warnings.push_back(toRaw(warning));
  out = Json::object();
  out["id"] = attempt.id;
  out["domain"] = attempt.domain;
  out["sourceUrl"] = attempt.sourceUrl;
  out["sourceKind"] = toRaw(attempt.sourceKind);
  out["capturePath"] = toRaw(attempt.capturePath);
  out["result"] = toRaw(attempt.result);
  out["entryPoint"] = toRaw(attempt.entryPoint);
  out["sanitizationMode"] = toRaw(attempt.sanitizationMode);
  out["imageCounts"] = attempt.imageCounts;
  out["contentByteCount"] = attempt.contentByteCount;
  out["durationMilliseconds"] = attempt.durationMilliseconds;
  if (attempt.failureCode) out["failureCode"] = toRaw(*attempt.failureCode);
  out["warnings"] = std::move(warnings);
  out["usedFallback"] = attempt.usedFallback;
  out["contentLength"] = attempt.contentLength;
  out["contentLengthBucket"] = toRaw(attempt.contentLengthBucket);
  out["extractor"] = attempt.extractor;
  out["failureReason"] = attempt.failureReason;
  out["isFunctionalSurface"] = attempt.isFunctionalSurface;
  out["occurredAt"] = timestampToJson(attempt.occurredAt);
}

void from_json(const Json& in, ImportAttempt& attempt) {
  using namespace json_fields;
  requireObject(in, "an import attempt");
  // The warnings are checked and decoded before the other fields, so a bad list fails first. One
  // raw text that names no case rejects the whole record.
  const Json& warningList = required(in, "warnings");
  if (!warningList.is_array()) fail("warnings", "is not an array");
  std::vector<ImportWarning> warnings;
  for (const Json& warning : warningList) warnings.push_back(toEnum<ImportWarning>(warning, "warnings"));

  // Assigned fields are not clamped: a byte count of -5 in the JSON stays -5, and the bucket is
  // taken as written even if it does not fit contentLength.
  ImportAttempt decoded;
  decoded.id = readInt64(in, "id");
  decoded.domain = readString(in, "domain");
  decoded.sourceUrl = readString(in, "sourceUrl");
  decoded.sourceKind = readEnum<ImportSourceKind>(in, "sourceKind");
  decoded.capturePath = readEnum<CapturePath>(in, "capturePath");
  decoded.result = readEnum<ImportAttemptResult>(in, "result");
  decoded.entryPoint = readEnum<ImportEntryPoint>(in, "entryPoint");
  decoded.sanitizationMode = readEnum<ImportSanitizationMode>(in, "sanitizationMode");
  decoded.imageCounts = required(in, "imageCounts").get<ImportImageCounts>();
  decoded.contentByteCount = readInt64(in, "contentByteCount");
  decoded.durationMilliseconds = readDouble(in, "durationMilliseconds");
  if (const Json* code = present(in, "failureCode")) decoded.failureCode = toEnum<ImportFailureCode>(*code, "failureCode");
  decoded.warnings = std::move(warnings);
  decoded.usedFallback = readBool(in, "usedFallback");
  decoded.contentLength = readInt64(in, "contentLength");
  decoded.contentLengthBucket = readEnum<ImportContentLengthBucket>(in, "contentLengthBucket");
  decoded.extractor = readString(in, "extractor");
  decoded.failureReason = readString(in, "failureReason");
  decoded.isFunctionalSurface = readBool(in, "isFunctionalSurface");
  decoded.occurredAt = readTime(in, "occurredAt");
  // Reached only when every read succeeded, so a throw leaves the caller's record unchanged.
  attempt = std::move(decoded);
}

}  // namespace ls
