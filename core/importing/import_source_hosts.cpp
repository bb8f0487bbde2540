#include "core/importing/import_source_hosts.h"

#include <optional>
#include <string>

#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/cleaning/site_hosts.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr std::string_view kGeminiHost = "gemini.google.com";
constexpr std::string_view kBardHost = "bard.google.com";
constexpr std::string_view kFeishuDomain = "feishu.cn";
constexpr std::string_view kLarkSuiteDomain = "larksuite.com";

// The host exactly as written; empty when the text is no URL reference or has no authority.
// Characters that may not stand unescaped elsewhere in the URL (a Chinese title in the query)
// do not hide the host.
std::string hostAsWritten(std::string_view url) {
  auto parsed = Url::parseEncodingInvalidCharacters(url);
  if (!parsed || !parsed->host()) return {};
  return *parsed->host();
}

// A pattern that cannot be built leaves the host unchanged.
std::optional<Regex> compile(std::string_view pattern) {
  try {
    return Regex(pattern);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

// The unescaped dot is deliberate and long-standing: every "www" followed by any one character
// goes, wherever it stands, so routing of stored links never shifts.
std::string withoutWwwRuns(const std::string& host) {
  static const std::optional<Regex> pattern = compile("www.");
  return pattern ? pattern->replaceAll(host, "") : host;
}

std::string withoutLeadingWwwOrMobile(const std::string& host) {
  static const std::optional<Regex> pattern = compile("^(www|mobile)\\.");
  return pattern ? pattern->replaceAll(host, "") : host;
}

}  // namespace

bool isWeChatUrl(std::string_view url) {
  return withoutWwwRuns(hostAsWritten(url)) == site_hosts::kWeChatArticleHost;
}

bool isXUrl(std::string_view url) {
  auto host = withoutLeadingWwwOrMobile(hostAsWritten(url));
  return host == site_hosts::kXCurrentWebHost || host == site_hosts::kXFormerWebHost;
}

bool isChatGptUrl(std::string_view url) {
  auto host = withoutWwwRuns(hostAsWritten(url));
  return site_hosts::hostIsOneOf(host, site_hosts::kChatGptWebHosts);
}

bool isGeminiUrl(std::string_view url) {
  auto host = withoutWwwRuns(hostAsWritten(url));
  return host == kGeminiHost || host == kBardHost;
}

bool isFeishuUrl(std::string_view url) {
  auto host = withoutWwwRuns(hostAsWritten(url));
  if (host.empty()) return false;
  return host == kFeishuDomain || text::endsWith(host, "." + std::string(kFeishuDomain)) ||
         text::endsWith(host, "." + std::string(kLarkSuiteDomain));
}

bool isBuiltInSampleUrl(std::string_view url) {
  return text::startsWith(text::toLower(text::trimWhitespace(url)), builtInSampleUrlScheme);
}

}  // namespace ls
