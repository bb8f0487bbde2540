#pragma once

// Which links may be imported: a small named rule per skip reason, each conservative (a link to
// a real article is never skipped). The rules are tried in this order, the first that applies
// answers:
//   invalidUrl            blank, not a URL, no scheme, or http(s) without a host
//   unsupportedUrl        a scheme other than http and https, or a host on this machine or the
//                         local network (isLocalNetworkHost: addresses in any spelling judged by
//                         value, localhost, single-label and local names), which a page must not
//                         make the app fetch
//   samePageAnchor        a raw link starting with "#", or a link to the referring page itself
//   sensitiveAccountPage  sign-in, sign-up, account, password, OAuth, checkout pages
//   selfOwnedDomain       the app's own web site (kSelfOwnedHosts)
//   nonArticleSurface     a site's home page, search forms and results (with their query),
//                         feeds, tag and category listings, the topic index, settings and inbox
//                         pages; words that sites also file articles under ("search", "topics",
//                         "explore", "admin", …) count only where they name the surface itself
//   shareUrl              "share this page" links of social sites and generic share endpoints
//                         that carry the shared address
//   advertisingUrl        ad servers and ad-click paths
//   resourceUrl           images, media, archives, documents, fonts and scripts by extension, and
//                         the media hosts of WeChat and X
// duplicateInQueue and expired are the queue's own answers, never this policy's.

#include <optional>
#include <string_view>

#include "core/linkimport/article_link_import_skip_reason.h"

namespace ls {

// The app's own web site: these domains and every subdomain.
inline constexpr std::string_view kSelfOwnedHosts[] = {"tindrel.app", "larkspan.app"};

struct ArticleLinkImportPolicy {
  // The link's address, the href as written (empty when unknown) and the address of the page the
  // link was found on (empty when unknown). Pure; never throws.
  static std::optional<ArticleLinkImportSkipReason> skipReason(std::string_view targetUrl,
                                                               std::string_view rawUrl = {},
                                                               std::string_view referrerSourceUrl = {});
};

}  // namespace ls
