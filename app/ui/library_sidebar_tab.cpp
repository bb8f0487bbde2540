/*
 * Maps the sidebar tabs to their titles and back, and library buckets to tabs; rawValue holds the
 * one title table, which the reverse lookup searches too.
 */
#include "app/ui/library_sidebar_tab.h"

namespace ls::LibrarySidebarTabs {

std::string_view rawValue(LibrarySidebarTab tab) {
  switch (tab) {
    case LibrarySidebarTab::inbox: return "收件箱";
    case LibrarySidebarTab::completed: return "已读完";
    case LibrarySidebarTab::removed: return "已移除";
  }
  return {};
}

// Exact match against each title in turn; unknown or empty text gives nothing.
std::optional<LibrarySidebarTab> fromRaw(std::string_view raw) {
  for (LibrarySidebarTab tab : allCases) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

LibrarySidebarTab forBucket(ArticleLibraryBucket bucket) {
  switch (bucket) {
    case ArticleLibraryBucket::inbox: return LibrarySidebarTab::inbox;
    case ArticleLibraryBucket::completed: return LibrarySidebarTab::completed;
    case ArticleLibraryBucket::removed: return LibrarySidebarTab::removed;
  }
  // Reached only by a value outside the enumerators.
  return LibrarySidebarTab::inbox;
}

}  // namespace ls::LibrarySidebarTabs
