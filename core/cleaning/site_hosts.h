#pragma once

// Host names that the HTML cleaning and the import routes recognise. All are lower case; compare
// them with a host that has been lower-cased first.

#include <array>
#include <string_view>

namespace ls::site_hosts {

// X: the host that serves post media, the registrable domain of its media hosts, the host of
// its emoji images, and the web hosts of posts.
inline constexpr std::string_view kXMediaHost = "pbs.twimg.com";
inline constexpr std::string_view kXMediaDomain = "twimg.com";
inline constexpr std::string_view kXEmojiAssetHost = "abs-0.twimg.com";
inline constexpr std::array<std::string_view, 4> kXWebHosts{"x.com", "twitter.com", "mobile.x.com",
                                                            "mobile.twitter.com"};
// X's current and former web host, and the five host names of links to a post's own pages
// (quotes, analytics): both hosts, their "www." forms and the former host's "mobile." form.
inline constexpr std::string_view kXCurrentWebHost = "x.com";
inline constexpr std::string_view kXFormerWebHost = "twitter.com";
inline constexpr std::array<std::string_view, 5> kXStatusLinkHosts{"x.com", "www.x.com", "twitter.com",
                                                                   "www.twitter.com", "mobile.twitter.com"};

// ChatGPT: the web hosts of conversations and shared pages.
inline constexpr std::array<std::string_view, 2> kChatGptWebHosts{"chatgpt.com", "chat.openai.com"};

// WeChat: the host of article images, its registrable domain, and the public-account article host.
inline constexpr std::string_view kWeChatImageHost = "mmbiz.qpic.cn";
inline constexpr std::string_view kWeChatImageDomain = "qpic.cn";
inline constexpr std::string_view kWeChatArticleHost = "mp.weixin.qq.com";

// Whether a lower-cased host is `domain` itself or one of its subdomains.
constexpr bool hostIsOrIsUnder(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

template <std::size_t N>
constexpr bool hostIsOneOf(std::string_view host, const std::array<std::string_view, N>& hosts) {
  for (auto candidate : hosts)
    if (host == candidate) return true;
  return false;
}

}  // namespace ls::site_hosts
