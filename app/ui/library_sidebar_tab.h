#pragma once

// The library sidebar's three tabs; their raw values are their titles, and they match the
// library buckets case for case.

#include <array>
#include <optional>
#include <string_view>

#include "core/metrics/article_library_bucket.h"

namespace ls {

enum class LibrarySidebarTab { inbox, completed, removed };

namespace LibrarySidebarTabs {

inline constexpr std::array<LibrarySidebarTab, 3> allCases = {LibrarySidebarTab::inbox, LibrarySidebarTab::completed,
                                                              LibrarySidebarTab::removed};

// "收件箱", "已读完", "已移除".
std::string_view rawValue(LibrarySidebarTab tab);
std::optional<LibrarySidebarTab> fromRaw(std::string_view raw);
LibrarySidebarTab forBucket(ArticleLibraryBucket bucket);

}  // namespace LibrarySidebarTabs
}  // namespace ls
