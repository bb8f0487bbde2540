#pragma once

// The small vocabulary an import attempt is made of. The raw texts are the stored form.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/records/raw_value.h"

namespace ls {

// How the content was obtained.
enum class CapturePath { perHostRule, readabilityFallback, fallbackUrlFetch, clipboard, domCaptureBookmarklet, unknown };
// How the try ended.
enum class ImportAttemptResult { ok, needsReview, skipped, systemDiagnostic, sourceFailed, failed };
// Where the import entered the program.
enum class ImportEntryPoint { chromeExtension, appleScript, articleLink, clipboard, unknown };
// The class of a failure, given by the failure taxonomy.
enum class ImportFailureCode { network, timeout, parseFailed, emptyContent, sourceUnauthorized, bridgeDisconnected, unknown };
// The range of the readable text's length. The case names differ from the stored texts.
enum class ImportContentLengthBucket { zero, under100, under500, under2000, long_ };

std::string_view toRaw(CapturePath value);
std::string_view toRaw(ImportAttemptResult value);
std::string_view toRaw(ImportEntryPoint value);
std::string_view toRaw(ImportFailureCode value);
std::string_view toRaw(ImportContentLengthBucket value);

template <> std::optional<CapturePath> fromRaw<CapturePath>(std::string_view raw);
template <> std::optional<ImportAttemptResult> fromRaw<ImportAttemptResult>(std::string_view raw);
template <> std::optional<ImportEntryPoint> fromRaw<ImportEntryPoint>(std::string_view raw);
template <> std::optional<ImportFailureCode> fromRaw<ImportFailureCode>(std::string_view raw);
template <> std::optional<ImportContentLengthBucket> fromRaw<ImportContentLengthBucket>(std::string_view raw);

template <> std::span<const CapturePath> allCases<CapturePath>();
template <> std::span<const ImportEntryPoint> allCases<ImportEntryPoint>();
template <> std::span<const ImportFailureCode> allCases<ImportFailureCode>();

// zero below 1, then 1-99, 100-499, 500-1999 and 2000 or more.
ImportContentLengthBucket importContentLengthBucket(std::int64_t contentLength);

}  // namespace ls
