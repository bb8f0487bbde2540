/*
 * Ties each enum of the import vocabulary to its stored texts. One constant table per enum serves
 * both directions, so writing and reading cannot drift apart, and the case lists are copied from
 * the same tables. The length bucket is the one value computed here, from a number.
 */
#include "core/importing/import_vocabulary.h"

#include "core/json/json.h"

namespace ls {
namespace {

// The count in the type and the number of rows must change together, because casesOf copies
// exactly that many entries. Row order is also the order allCases gives.
constexpr RawValues<CapturePath, 6> kCapturePaths{{{
    {CapturePath::perHostRule, "per_host_rule"},
    {CapturePath::readabilityFallback, "readability_fallback"},
    {CapturePath::fallbackUrlFetch, "fallback_url_fetch"},
    {CapturePath::clipboard, "clipboard"},
    {CapturePath::domCaptureBookmarklet, "dom_capture_bookmarklet"},
    {CapturePath::unknown, "unknown"},
}}};

constexpr RawValues<ImportAttemptResult, 6> kResults{{{
    {ImportAttemptResult::ok, "ok"},
    {ImportAttemptResult::needsReview, "needs_review"},
    {ImportAttemptResult::skipped, "skipped"},
    {ImportAttemptResult::systemDiagnostic, "system_diagnostic"},
    {ImportAttemptResult::sourceFailed, "source_failed"},
    {ImportAttemptResult::failed, "failed"},
}}};

// Texts need to differ only within one table: "clipboard" and "unknown" also stand for capture
// paths, but the enum type picks the table.
constexpr RawValues<ImportEntryPoint, 5> kEntryPoints{{{
    {ImportEntryPoint::chromeExtension, "chrome_extension"},
    {ImportEntryPoint::appleScript, "apple_script"},
    {ImportEntryPoint::articleLink, "article_link"},
    {ImportEntryPoint::clipboard, "clipboard"},
    {ImportEntryPoint::unknown, "unknown"},
}}};

constexpr RawValues<ImportFailureCode, 7> kFailureCodes{{{
    {ImportFailureCode::network, "network"},
    {ImportFailureCode::timeout, "timeout"},
    {ImportFailureCode::parseFailed, "parse_failed"},
    {ImportFailureCode::emptyContent, "empty_content"},
    {ImportFailureCode::sourceUnauthorized, "source_unauthorized"},
    {ImportFailureCode::bridgeDisconnected, "bridge_disconnected"},
    {ImportFailureCode::unknown, "unknown"},
}}};

// The stored texts name both ends of a range, the cases only its upper end: under500 is stored as
// "100_499". Changing a text would leave values already stored under the old one unmatched.
constexpr RawValues<ImportContentLengthBucket, 5> kBuckets{{{
    {ImportContentLengthBucket::zero, "zero"},
    {ImportContentLengthBucket::under100, "lt_100"},
    {ImportContentLengthBucket::under500, "100_499"},
    {ImportContentLengthBucket::under2000, "500_1999"},
    {ImportContentLengthBucket::long_, "gte_2000"},
}}};

// Named constants rather than temporaries, because allCases returns spans that point into them.
constexpr auto kAllCapturePaths = casesOf(kCapturePaths);
constexpr auto kAllEntryPoints = casesOf(kEntryPoints);
constexpr auto kAllFailureCodes = casesOf(kFailureCodes);

}  // namespace

// The argument's type chooses the overload here. The fromRaw functions differ only in what they
// return, so callers must name the enum as the template argument.
std::string_view toRaw(CapturePath value) { return kCapturePaths.toRaw(value); }
std::string_view toRaw(ImportAttemptResult value) { return kResults.toRaw(value); }
std::string_view toRaw(ImportEntryPoint value) { return kEntryPoints.toRaw(value); }
std::string_view toRaw(ImportFailureCode value) { return kFailureCodes.toRaw(value); }
std::string_view toRaw(ImportContentLengthBucket value) { return kBuckets.toRaw(value); }

template <> std::optional<CapturePath> fromRaw<CapturePath>(std::string_view raw) { return kCapturePaths.fromRaw(raw); }
template <> std::optional<ImportAttemptResult> fromRaw<ImportAttemptResult>(std::string_view raw) {
  return kResults.fromRaw(raw);
}
template <> std::optional<ImportEntryPoint> fromRaw<ImportEntryPoint>(std::string_view raw) {
  return kEntryPoints.fromRaw(raw);
}
template <> std::optional<ImportFailureCode> fromRaw<ImportFailureCode>(std::string_view raw) {
  return kFailureCodes.fromRaw(raw);
}
template <> std::optional<ImportContentLengthBucket> fromRaw<ImportContentLengthBucket>(std::string_view raw) {
  return kBuckets.fromRaw(raw);
}

template <> std::span<const CapturePath> allCases<CapturePath>() { return kAllCapturePaths; }
template <> std::span<const ImportEntryPoint> allCases<ImportEntryPoint>() { return kAllEntryPoints; }
template <> std::span<const ImportFailureCode> allCases<ImportFailureCode>() { return kAllFailureCodes; }

// The limits are tested in rising order, so each test needs only its upper end. A length of 499
// fails the tests for 1 and 100 and stops at 500; 500 itself goes on to under2000. A negative
// length counts as zero.
ImportContentLengthBucket importContentLengthBucket(std::int64_t contentLength) {
  if (contentLength < 1) return ImportContentLengthBucket::zero;
  if (contentLength < 100) return ImportContentLengthBucket::under100;
  if (contentLength < 500) return ImportContentLengthBucket::under500;
  if (contentLength < 2000) return ImportContentLengthBucket::under2000;
  return ImportContentLengthBucket::long_;
}

}  // namespace ls
