#pragma once

// Why a link is not put into the import queue. Raw values are stored in import attempts.

#include <optional>
#include <span>
#include <string_view>

#include "core/records/raw_value.h"

namespace ls {

enum class ArticleLinkImportSkipReason {
  invalidUrl,
  unsupportedUrl,
  samePageAnchor,
  sensitiveAccountPage,
  nonArticleSurface,
  selfOwnedDomain,
  shareUrl,
  advertisingUrl,
  resourceUrl,
  duplicateInQueue,
  expired,
};

// "invalid_url" … "expired".
std::string_view toRaw(ArticleLinkImportSkipReason reason);
template <> std::optional<ArticleLinkImportSkipReason> fromRaw<ArticleLinkImportSkipReason>(std::string_view raw);
template <> std::span<const ArticleLinkImportSkipReason> allCases<ArticleLinkImportSkipReason>();

// True when the link names a functional page of a site rather than a broken or repeated link:
// sensitive account pages, non-article surfaces, the app's own site, share, advertising and
// resource links, and expired entries.
bool isFunctionalSurface(ArticleLinkImportSkipReason reason);

}  // namespace ls
