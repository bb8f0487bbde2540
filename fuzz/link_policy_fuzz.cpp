// Any bytes through the duplicate key of import URLs, the link skip policy and the WeChat link
// rules, as target, raw link and referrer (the input's first three lines), checking what the
// queue and the batch build on: nothing throws, keys are valid UTF-8, blank text has the empty
// key, a link the policy accepts has a non-empty key, and the canonical WeChat link is its own
// canonical form with the same identity key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/linkimport/article_link_import_policy.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::string_view line(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view head = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string whole = ls::normalizeImportUrlForDedup(input);
  require(ls::text::isValidUtf8(whole));
  if (ls::text::isBlank(input)) require(whole.empty());

  std::string_view rest = input;
  const std::string_view target = line(rest);
  const std::string_view raw = line(rest);
  const std::string_view referrer = line(rest);
  if (!ls::ArticleLinkImportPolicy::skipReason(target, raw, referrer))
    require(!ls::normalizeImportUrlForDedup(target).empty());

  using Scanner = ls::WeChatArticleCacheScanner;
  if (auto canonical = Scanner::canonicalArticleURLString(input)) {
    require(Scanner::canonicalArticleURLString(*canonical) == canonical);
    require(Scanner::articleIdentityKey(*canonical) == Scanner::articleIdentityKey(input));
    require(ls::normalizeImportUrlForDedup(input) == *canonical);
  }
  if (auto candidate = Scanner::clipboardArticleCandidate(input)) {
    require(!candidate->identityKey.empty());
    require(Scanner::clipboardArticleCandidate(candidate->signedURL.string()).has_value());
  }
  return 0;
}
