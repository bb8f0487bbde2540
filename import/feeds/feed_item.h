#pragma once

// One entry of an RSS or Atom feed, as the feed import needs it.

#include <optional>
#include <string>

#include "core/time/timestamp.h"

namespace ls {

struct FeedItem {
  // The entry's title, or its link when the entry has no title text.
  std::string title;
  // The entry's link, never empty.
  std::string url;
  // Publication or update time; absent when no date could be read.
  std::optional<Timestamp> publishedAt;

  bool operator==(const FeedItem&) const = default;
};

}  // namespace ls
