#pragma once

// Which links of a freshly imported article are worth importing ahead of the reader: the first
// few distinct links, in document order, that the link policy accepts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/linkimport/article_link_import_request.h"
#include "core/time/clock.h"

namespace ls {

struct LinkPrefetchOptions {
  bool isEnabled = true;
  int maxLinksPerArticle = 5;

  friend bool operator==(const LinkPrefetchOptions&, const LinkPrefetchOptions&) = default;
};

class LinkPrefetchPlanner {
 public:
  static constexpr std::size_t kMaxAnchorTextCharacters = 240;
  static constexpr std::size_t kMaxSurroundingSentenceCharacters = 500;

  // The clock and the identifier maker are seams for tests.
  explicit LinkPrefetchPlanner(LinkPrefetchOptions options,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               std::function<BridgeUuid()> makeId = &BridgeUuid::random);

  const LinkPrefetchOptions& options() const { return options_; }

  // Walks the a[href] elements of the HTML (read inside a main element) in document order and
  // builds a prefetch request (trigger prefetch, priority low) for each link the policy accepts
  // whose normalised address is new, up to maxLinksPerArticle. Hrefs are resolved against the
  // source URL. Nothing when disabled, with a limit below 1, or when the HTML cannot be parsed.
  std::vector<ArticleLinkImportRequest> plan(std::string_view html, std::string_view sourceUrl,
                                             std::int64_t referrerArticleId) const;

 private:
  LinkPrefetchOptions options_;
  std::shared_ptr<const Clock> clock_;
  std::function<BridgeUuid()> makeId_;
};

}  // namespace ls
