#pragma once

// The import route of a URL: which site family it belongs to, how its page is read, how urgent it
// is, what may happen when reading fails, and a rough time per item. Raw texts of the source kind
// and the DOM strategy are stored in the import attempt log.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"

namespace ls {

enum class ImportSourceKind { wechat, xTwitter, chatgpt, gemini, feishu, normalWeb };
enum class ImportPriority { p0, deferred, generic };
enum class DomStrategy { wechatDom, xTweetDom, chatgptDom, geminiDom, feishuLightDom, readability };
enum class FallbackPolicy { needsReviewOnly, urlFetchAllowed };

std::string_view toRaw(ImportSourceKind value);
std::string_view toRaw(ImportPriority value);
std::string_view toRaw(DomStrategy value);
std::string_view toRaw(FallbackPolicy value);
template <> std::optional<ImportSourceKind> fromRaw<ImportSourceKind>(std::string_view raw);
template <> std::optional<ImportPriority> fromRaw<ImportPriority>(std::string_view raw);
template <> std::optional<DomStrategy> fromRaw<DomStrategy>(std::string_view raw);
template <> std::optional<FallbackPolicy> fromRaw<FallbackPolicy>(std::string_view raw);
template <> std::span<const ImportSourceKind> allCases<ImportSourceKind>();

struct ImportRoute {
  ImportSourceKind sourceKind = ImportSourceKind::normalWeb;
  ImportPriority priority = ImportPriority::generic;
  DomStrategy domStrategy = DomStrategy::readability;
  FallbackPolicy fallbackPolicy = FallbackPolicy::urlFetchAllowed;
  bool deepSamplingDefault = false;
  std::int64_t estimatedSeconds = 5;

  bool operator==(const ImportRoute&) const = default;
};

// The route of the open web, also the answer when no site matches.
ImportRoute normalWebImportRoute();

// JSON object keyed by the field names, enumerations as raw texts. Decoding needs every key and
// throws JsonError for a missing key, a wrong type or a raw text that names no case.
void to_json(Json& out, const ImportRoute& route);
void from_json(const Json& in, ImportRoute& route);

}  // namespace ls
