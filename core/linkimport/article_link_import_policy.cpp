/*
 * Decides from a link's address, and the page it was found on, whether it is worth importing.
 * skipReason first parses the address and turns away what cannot be fetched. It condenses the rest
 * into one LinkFacts, which the rule functions below read without changing it. The first rule that
 * holds names the reason, so the order of the calls decides what is reported when several would
 * apply.
 */
#include "core/linkimport/article_link_import_policy.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "core/cleaning/site_hosts.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/net/local_hosts.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

using Reason = ArticleLinkImportSkipReason;
using site_hosts::hostIsOrIsUnder;

// What the rules look at, computed once: host lower-cased without a final dot, path segments
// percent-decoded and lower-cased (empty segments dropped), query items with lower-cased names.
struct LinkFacts {
  std::string host;
  // Unlike segments, this keeps doubled and trailing slashes, so "/s/" is not equal to "/s"
  // although both have the single segment "s".
  std::string path;  // decoded, lower-cased
  std::vector<std::string> segments;
  std::vector<UrlQueryItem> query;
  std::string extension;  // lower-cased

  // The name must be passed in lower case, as the stored names are. Presence is enough: an item
  // with an empty or absent value counts too.
  bool hasQueryItem(std::string_view name) const {
    return std::ranges::any_of(query, [&](const UrlQueryItem& item) { return item.name == name; });
  }
  bool hostIsOrIsUnderAny(std::span<const std::string_view> domains) const {
    return std::ranges::any_of(domains, [&](std::string_view domain) { return hostIsOrIsUnder(host, domain); });
  }
};

template <std::size_t N>
bool isOneOf(std::string_view value, const std::string_view (&set)[N]) {
  return std::ranges::find(set, value) != std::end(set);
}

LinkFacts factsOf(const Url& url) {
  LinkFacts facts;
  facts.host = url.lowercasedHost().value_or("");
  // "example.com." and "example.com" are the same host, and the domain lists are written without
  // the dot. A host of "." becomes empty here, which skipReason checks for afterwards.
  if (facts.host.ends_with('.')) facts.host.pop_back();
  // Decoding comes before the split, so an escaped "/login" is recognised, and an escaped slash
  // separates segments like a plain one.
  facts.path = text::asciiLower(url.decodedPath());
  std::size_t start = 0;
  while (start < facts.path.size()) {
    std::size_t end = facts.path.find('/', start);
    if (end == std::string::npos) end = facts.path.size();
    // An empty stretch between slashes is dropped: "/tag//rust/" gives "tag" and "rust", so the
    // depth counted by the rules is 2.
    if (end > start) facts.segments.push_back(facts.path.substr(start, end - start));
    start = end + 1;
  }
  // value_or yields a vector of its own that lives as long as the loop, so its items may be
  // changed and moved out.
  for (UrlQueryItem& item : url.queryItems().value_or(std::vector<UrlQueryItem>{})) {
    item.name = text::asciiLower(item.name);
    facts.query.push_back(std::move(item));
  }
  facts.extension = text::asciiLower(url.pathExtension());
  return facts;
}

// --- sensitiveAccountPage ------------------------------------------------------------------------

constexpr std::string_view kAccountSegments[] = {
    "login",        "log-in",          "signin",         "sign-in",        "sign_in",   "signup",
    "sign-up",      "sign_up",         "logout",         "log-out",        "signout",   "sign-out",
    "register",     "registration",    "forgot-password", "forgot_password", "reset-password",
    "password_reset", "password-reset", "oauth",         "oauth2",         "authorize", "sso",
    "2fa",          "mfa",             "wp-login.php",   "wp-admin",       "checkout",  "cart",
    "billing"};
// These words count only at the start of the path: "/account/orders" is caught, "/blog/account" is
// not.
constexpr std::string_view kAccountFirstSegments[] = {"account", "accounts", "my-account", "myaccount"};
constexpr std::string_view kAccountHostLabels[] = {"login", "signin", "accounts", "account", "auth", "passport", "sso"};

bool isSensitiveAccountPage(const LinkFacts& link) {
  // Whole segments are compared at any depth, so "/en/login" matches while "/blog/login-tips" does
  // not.
  if (std::ranges::any_of(link.segments, [](const std::string& s) { return isOneOf(s, kAccountSegments); }))
    return true;
  if (!link.segments.empty() && isOneOf(link.segments.front(), kAccountFirstSegments)) return true;
  std::string_view firstLabel = std::string_view(link.host).substr(0, link.host.find('.'));
  // Without a dot, substr returns the whole host, so the dot test keeps a single-label host from
  // matching. "login.example.com" matches by its first label; "blog.login.example" does not.
  if (link.host.find('.') != std::string::npos && isOneOf(firstLabel, kAccountHostLabels)) return true;
  // An OAuth authorization request carries both parameters. Either one alone proves nothing.
  return link.hasQueryItem("client_id") && link.hasQueryItem("redirect_uri");
}

// --- selfOwnedDomain -----------------------------------------------------------------------------

bool isSelfOwned(const LinkFacts& link) { return link.hostIsOrIsUnderAny(kSelfOwnedHosts); }

// --- nonArticleSurface ---------------------------------------------------------------------------

// Areas of a site's own interface: every page under them is a control, never an article.
constexpr std::string_view kFunctionalFirstSegments[] = {"settings", "preferences", "notifications", "inbox",
                                                         "dashboard"};
// Surfaces only as the whole path: sites file articles under these words too ("/explore/<story>",
// a church's "/messages/<sermon>", "/admin/<guide>", "/search/blog/<post>").
constexpr std::string_view kSurfaceOnlyPaths[] = {"explore", "messages", "admin", "console", "search"};
// Listings of one term: "/tag/rust", "/author/jane".
constexpr std::string_view kTermListingFirstSegments[] = {"tag",    "tags",   "category", "categories",
                                                          "label",  "labels", "author",   "authors"};
// The index of topics; "/topics/<slug>" is an article on many sites.
constexpr std::string_view kTopicIndexFirstSegments[] = {"topic", "topics"};
// Looked up against the last segment only: "/blog/feed" is a feed, "/feed/some-story" is not.
constexpr std::string_view kFeedLastSegments[] = {"feed", "rss", "atom", "rss.xml", "atom.xml", "feed.xml",
                                                  "index.xml", "feed.json"};
constexpr std::string_view kSiteSearchQueryNames[] = {"s", "q", "query", "search", "keyword", "keywords", "wd"};

struct HostPath {
  std::string_view domain;
  std::string_view path;
};
// The path must be equal, not merely start this way, so an address that goes on below "/s" is not
// taken for a results page.
constexpr HostPath kSearchEnginePaths[] = {
    {"baidu.com", "/s"}, {"so.com", "/s"}, {"sogou.com", "/web"}, {"sogou.com", "/weixin"}, {"bing.com", "/search"}};

bool isHomePage(const LinkFacts& link) {
  if (!link.segments.empty()) return false;
  // all_of is true for an empty query, so a bare host is a home page, and so is one with nothing
  // but tracking parameters. Any other parameter may select an article and keeps the link out of
  // this rule.
  return std::ranges::all_of(link.query, [](const UrlQueryItem& item) { return isTrackingQueryName(item.name); });
}

bool hasSearchQuery(const LinkFacts& link) {
  return std::ranges::any_of(kSiteSearchQueryNames, [&](std::string_view name) { return link.hasQueryItem(name); });
}

// A results page carries its query; Blogger lists a label's posts under "/search/label/<label>".
bool isSearchResults(const LinkFacts& link) {
  // back() needs at least one segment; isNonArticleSurface has already answered for empty paths.
  // "/blog/search?q=rust" is a results page, "/blog/search" alone is not.
  if (link.segments.back() == "search") return hasSearchQuery(link);
  return link.segments.size() == 3 && link.segments[0] == "search" && link.segments[1] == "label";
}

bool isNonArticleSurface(const LinkFacts& link) {
  // This must stay ahead of front() and back() below, which are undefined on an empty vector.
  // "/?s=rust" is caught here as a search.
  if (link.segments.empty()) return isHomePage(link) || hasSearchQuery(link);
  const std::string& first = link.segments.front();
  const std::string& last = link.segments.back();
  const std::size_t depth = link.segments.size();
  if (isOneOf(first, kFunctionalFirstSegments)) return true;
  // "/explore" is the surface itself at depth 1; "/explore/some-story" has depth 2 and passes this
  // test.
  if (depth == 1 && (first == "home" || isOneOf(first, kSurfaceOnlyPaths))) return true;
  if (isSearchResults(link)) return true;
  // "/tag/rust" has depth 2, and "/tag/rust/page/2" has depth 4 with "page" at index 2.
  // "/category/news/some-post" has depth 3 and may be an article, so it passes.
  if (isOneOf(first, kTermListingFirstSegments) && (depth <= 2 || (depth == 4 && link.segments[2] == "page")))
    return true;
  // The index and its further pages only: "/topics" has depth 1, "/topics/page/2" has depth 3 with
  // "page" at index 1. "/topics/rust" passes.
  if (isOneOf(first, kTopicIndexFirstSegments) && (depth == 1 || (depth == 3 && link.segments[1] == "page")))
    return true;
  // "feed.xml" and "feed.json" also have extensions listed in kResourceExtensions. They are
  // reported as nonArticleSurface because this rule runs before isResourceUrl.
  if (isOneOf(last, kFeedLastSegments) || link.extension == "rss" || link.extension == "atom") return true;
  for (const HostPath& entry : kSearchEnginePaths)
    if (hostIsOrIsUnder(link.host, entry.domain) && link.path == entry.path) return true;
  // Profiles, albums and menus of WeChat accounts; articles are under "/s".
  if (hostIsOrIsUnder(link.host, site_hosts::kWeChatArticleHost) && first == "mp") return true;
  return false;
}

// --- shareUrl ------------------------------------------------------------------------------------

constexpr HostPath kSharePaths[] = {
    {"twitter.com", "/intent/"},         {"x.com", "/intent/"},
    {"twitter.com", "/share"},           {"x.com", "/share"},
    {"facebook.com", "/sharer"},         {"facebook.com", "/dialog/share"},
    {"facebook.com", "/dialog/feed"},    {"linkedin.com", "/sharearticle"},
    {"linkedin.com", "/sharing/"},       {"reddit.com", "/submit"},
    {"news.ycombinator.com", "/submitlink"}, {"service.weibo.com", "/share/"},
    {"connect.qq.com", "/widget/shareqq"}, {"sns.qzone.qq.com", "/cgi-bin/qzshare"},
    {"pinterest.com", "/pin/create"},    {"t.me", "/share"},
    {"telegram.me", "/share"},           {"api.whatsapp.com", "/send"},
    {"web.whatsapp.com", "/send"},       {"getpocket.com", "/save"},
    {"getpocket.com", "/edit"},          {"addtoany.com", "/share"},
    {"line.me", "/r/msg/text"},          {"social-plugins.line.me", "/lineit/share"},
    {"tumblr.com", "/widgets/share/"},   {"vk.com", "/share.php"},
    {"douban.com", "/share/service"},    {"douban.com", "/recommend"}};
constexpr std::string_view kShareSegments[] = {"share", "sharer", "sharer.php", "share.php", "sharearticle", "intent"};
constexpr std::string_view kSharedAddressNames[] = {"url", "u", "link", "href"};

bool isShareUrl(const LinkFacts& link) {
  // Paths are matched as prefixes, so "/sharer" covers "/sharer.php" and "/sharer/sharer.php"
  // alike. The entries must be in lower case because link.path is: LinkedIn's "/shareArticle" is
  // compared as "/sharearticle".
  for (const HostPath& entry : kSharePaths)
    if (hostIsOrIsUnder(link.host, entry.domain) && link.path.starts_with(entry.path)) return true;
  // A share endpoint anywhere carries the address being shared; "/share/<id>" pages without one
  // (shared conversations, shared documents) are content.
  if (!std::ranges::any_of(link.segments, [](const std::string& s) { return isOneOf(s, kShareSegments); }))
    return false;
  return std::ranges::any_of(link.query, [](const UrlQueryItem& item) {
    // An item such as "?url" may have no value, so that is tested before the value is dereferenced
    // below.
    if (!isOneOf(item.name, kSharedAddressNames) || !item.value) return false;
    std::string value = text::asciiLower(*item.value);
    return value.starts_with("http://") || value.starts_with("https://");
  });
}

// --- advertisingUrl ------------------------------------------------------------------------------

constexpr std::string_view kAdvertisingDomains[] = {
    "doubleclick.net", "googleadservices.com", "googlesyndication.com", "adservice.google.com",
    "amazon-adsystem.com", "adnxs.com",      "taboola.com",           "outbrain.com",
    "criteo.com",      "criteo.net",          "adsrvr.org",            "ads-twitter.com",
    "moatads.com",     "adform.net",          "cpro.baidu.com",        "pos.baidu.com",
    "eclick.baidu.com", "tanx.com",           "miaozhen.com",          "admaster.com.cn",
    "gdt.qq.com"};

bool isAdvertisingUrl(const LinkFacts& link) {
  if (link.hostIsOrIsUnderAny(kAdvertisingDomains)) return true;
  // This test holds on any host, but only for the first segment, so "/blog/aclk" is not caught.
  return !link.segments.empty() && (link.segments.front() == "aclk" || link.segments.front() == "pagead");
}

// --- resourceUrl ---------------------------------------------------------------------------------

constexpr std::string_view kResourceExtensions[] = {
    "jpg", "jpeg", "png",  "gif", "webp", "svg",  "ico",  "bmp",   "tif",  "tiff", "avif", "heic", "heif",
    "mp3", "m4a",  "aac",  "wav", "flac", "ogg",  "oga",  "opus",  "mp4",  "m4v",  "mov",  "avi",  "mkv",
    "webm", "wmv", "flv",  "zip", "rar",  "7z",   "tar",  "gz",    "tgz",  "bz2",  "xz",   "dmg",  "pkg",
    "exe", "msi",  "deb",  "rpm", "apk",  "ipa",  "iso",  "bin",   "css",  "js",   "mjs",  "map",  "json",
    "xml", "woff", "woff2", "ttf", "otf", "eot",  "pdf",  "doc",   "docx", "xls",  "xlsx", "ppt",  "pptx",
    "csv", "epub", "mobi", "torrent"};

bool isResourceUrl(const LinkFacts& link) {
  // The extension has no dot and is in lower case, so "/files/Report.PDF" is looked up as "pdf". A
  // path without an extension gives an empty text, which matches no entry.
  if (isOneOf(link.extension, kResourceExtensions)) return true;
  // Here the host alone decides, so media addresses without an extension are caught as well.
  return hostIsOrIsUnder(link.host, site_hosts::kWeChatImageDomain) ||
         hostIsOrIsUnder(link.host, site_hosts::kXMediaDomain);
}

std::optional<Url> parseLink(const std::string& text) {
  // The lenient parse sees only what the strict one refused, so an address that is already valid
  // is used as it stands.
  if (auto strict = Url::parse(text)) return strict;
  return Url::parseEncodingInvalidCharacters(text);
}

}  // namespace

std::optional<ArticleLinkImportSkipReason> ArticleLinkImportPolicy::skipReason(std::string_view targetUrl,
                                                                               std::string_view rawUrl,
                                                                               std::string_view referrerSourceUrl) {
  const std::string target = text::trimWhitespace(targetUrl);
  if (target.empty()) return Reason::invalidUrl;
  const auto url = parseLink(target);
  // A relative address such as "/a/b" ends here for lack of a scheme. The caller must pass the
  // target already resolved against its page.
  if (!url || !url->hasScheme()) return Reason::invalidUrl;
  const std::string scheme = url->lowercasedScheme().value_or("");
  // This comes before the host test because "mailto:" addresses have no host and would otherwise
  // be reported as invalidUrl.
  if (scheme != "http" && scheme != "https") return Reason::unsupportedUrl;
  // The first half guards the dereference of host() in the second. A percent sign left in the host
  // is refused instead of being guessed at.
  if (!url->hasNonEmptyHost() || url->host()->find('%') != std::string::npos) return Reason::invalidUrl;

  const LinkFacts link = factsOf(*url);
  if (link.host.empty()) return Reason::invalidUrl;
  // The host is judged after its final dot was removed, so "localhost." is treated like
  // "localhost".
  if (isLocalNetworkHost(link.host)) return Reason::unsupportedUrl;

  // The raw text is needed here, since the resolved target of "#notes" is a full address. A target
  // refused above keeps that reason even when the raw text starts with "#".
  if (text::trimWhitespace(rawUrl).starts_with('#')) return Reason::samePageAnchor;
  if (!text::isBlank(referrerSourceUrl)) {
    const std::string referrerKey = normalizeImportUrlForDedup(referrerSourceUrl);
    // An empty key means there is nothing to compare. Without that test, two addresses with empty
    // keys would pass for the same page.
    if (!referrerKey.empty() && referrerKey == normalizeImportUrlForDedup(target)) return Reason::samePageAnchor;
  }

  // From here on the order only chooses the reason reported: a sign-in page on one of
  // kSelfOwnedHosts is a sensitiveAccountPage, not a selfOwnedDomain.
  if (isSensitiveAccountPage(link)) return Reason::sensitiveAccountPage;
  if (isSelfOwned(link)) return Reason::selfOwnedDomain;
  if (isNonArticleSurface(link)) return Reason::nonArticleSurface;
  if (isShareUrl(link)) return Reason::shareUrl;
  if (isAdvertisingUrl(link)) return Reason::advertisingUrl;
  if (isResourceUrl(link)) return Reason::resourceUrl;
  // No reason to skip means the link may be imported.
  return std::nullopt;
}

}  // namespace ls
