/*
 * Gives each skip reason its stored text and sorts the reasons into two groups. One table feeds
 * toRaw, fromRaw and the list of all cases, so a new reason needs a row there, a higher count in
 * the table's type and a case in isFunctionalSurface.
 */
#include "core/linkimport/article_link_import_skip_reason.h"

#include "core/json/json.h"

namespace ls {
namespace {

using Reason = ArticleLinkImportSkipReason;

constexpr RawValues<Reason, 11> kReasons{{{
    {Reason::invalidUrl, "invalid_url"},
    {Reason::unsupportedUrl, "unsupported_url"},
    {Reason::samePageAnchor, "same_page_anchor"},
    {Reason::sensitiveAccountPage, "sensitive_account_page"},
    {Reason::nonArticleSurface, "non_article_surface"},
    {Reason::selfOwnedDomain, "self_owned_domain"},
    {Reason::shareUrl, "share_url"},
    {Reason::advertisingUrl, "advertising_url"},
    {Reason::resourceUrl, "resource_url"},
    {Reason::duplicateInQueue, "duplicate_in_queue"},
    {Reason::expired, "expired"},
}}};

// Has static storage, so the span returned by allCases stays valid.
constexpr auto kAllReasons = casesOf(kReasons);

}  // namespace

std::string_view toRaw(ArticleLinkImportSkipReason reason) { return kReasons.toRaw(reason); }

template <>
std::optional<ArticleLinkImportSkipReason> fromRaw<ArticleLinkImportSkipReason>(std::string_view raw) {
  return kReasons.fromRaw(raw);
}

template <>
std::span<const ArticleLinkImportSkipReason> allCases<ArticleLinkImportSkipReason>() {
  return kAllReasons;
}

bool isFunctionalSurface(ArticleLinkImportSkipReason reason) {
  // There is no default label, so compilers can warn when a new reason is not sorted here.
  switch (reason) {
    case Reason::sensitiveAccountPage:
    case Reason::nonArticleSurface:
    case Reason::selfOwnedDomain:
    case Reason::shareUrl:
    case Reason::advertisingUrl:
    case Reason::resourceUrl:
    case Reason::expired:
      return true;
    case Reason::invalidUrl:
    case Reason::unsupportedUrl:
    case Reason::samePageAnchor:
    case Reason::duplicateInQueue:
      return false;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return false;
}

}  // namespace ls
