#pragma once

// What the HTML cleaning reports about one import: the mode it ran in and its image counts.
// Header-only apart from the JSON form, so the cleaning can use it without linking this module.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/records/json_coding.h"
#include "core/records/raw_value.h"

namespace ls {

enum class ImportSanitizationMode { weChatArticle, generic, notApplicable };

inline constexpr std::array<ImportSanitizationMode, 3> kImportSanitizationModes{
    ImportSanitizationMode::weChatArticle, ImportSanitizationMode::generic, ImportSanitizationMode::notApplicable};

inline std::string_view toRaw(ImportSanitizationMode value) {
  switch (value) {
    case ImportSanitizationMode::weChatArticle: return "wechat_article";
    case ImportSanitizationMode::generic: return "generic";
    case ImportSanitizationMode::notApplicable: return "not_applicable";
  }
  return {};
}

template <>
inline std::optional<ImportSanitizationMode> fromRaw<ImportSanitizationMode>(std::string_view raw) {
  for (auto mode : kImportSanitizationModes)
    if (toRaw(mode) == raw) return mode;
  return std::nullopt;
}

template <>
inline std::span<const ImportSanitizationMode> allCases<ImportSanitizationMode>() {
  return kImportSanitizationModes;
}

struct ImportImageCounts {
  ImportImageCounts() = default;
  // Negative counts are raised to 0.
  ImportImageCounts(std::int64_t discovered, std::int64_t materialized, std::int64_t retained)
      : discovered_(std::max<std::int64_t>(discovered, 0)),
        materialized_(std::max<std::int64_t>(materialized, 0)),
        retained_(std::max<std::int64_t>(retained, 0)) {}

  // Images found in the captured document.
  std::int64_t discovered() const { return discovered_; }
  // Image elements after lazy, background and embedded images became image elements.
  std::int64_t materialized() const { return materialized_; }
  // Image elements left in the cleaned HTML.
  std::int64_t retained() const { return retained_; }

  bool operator==(const ImportImageCounts&) const = default;

  // Decoded counts are kept as they are, without the clamping above.
  static ImportImageCounts decoded(std::int64_t discovered, std::int64_t materialized, std::int64_t retained) {
    ImportImageCounts counts;
    counts.discovered_ = discovered;
    counts.materialized_ = materialized;
    counts.retained_ = retained;
    return counts;
  }

 private:
  std::int64_t discovered_ = 0;
  std::int64_t materialized_ = 0;
  std::int64_t retained_ = 0;
};

// {"discovered", "materialized", "retained"}; decoding throws JsonError on any flaw.
void to_json(Json& out, const ImportImageCounts& counts);
void from_json(const Json& in, ImportImageCounts& counts);

}  // namespace ls
