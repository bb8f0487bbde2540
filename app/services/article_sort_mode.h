#pragma once

// The four orders a list of library articles can be shown in, stored and passed by raw value.

#include <optional>
#include <span>
#include <string_view>

namespace ls {

enum class ArticleSortMode { importTimeDescending, completedTimeDescending, pinned, importance };

namespace ArticleSortModes {

inline constexpr ArticleSortMode defaultMode = ArticleSortMode::importTimeDescending;

std::string_view toRaw(ArticleSortMode mode);
std::optional<ArticleSortMode> fromRaw(std::string_view raw);
std::span<const ArticleSortMode> allCases();

}  // namespace ArticleSortModes
}  // namespace ls
