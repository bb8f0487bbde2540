#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/importing/diagnostic_url_redaction.h"
#include "core/importing/import_domain.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/readable_body_text.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// One source URL as each reader of it sees it: the route, the domain key, the stored (redacted)
// URL and the name in the fallback title.
struct SourceUrlCase {
  const char* url;
  ImportSourceKind kind;
  const char* domain;
  const char* redacted;
  const char* titleName;
};

TEST(SourceUrlReadingTest, EveryReaderFindsTheSameHost) {
  using K = ImportSourceKind;
  const std::vector<SourceUrlCase> cases = {
      // Ports past 65535 are still digits: the host stays the host.
      {"http://a.com:99999/x", K::normalWeb, "a.com", "http://a.com:99999/x", "a.com"},
      {"https://mp.weixin.qq.com:99999/s?__biz=1", K::wechat, "mp.weixin.qq.com",
       "https://mp.weixin.qq.com:99999/s", "mp.weixin.qq.com"},
      {"https://u:p@mp.weixin.qq.com:70000/s", K::wechat, "mp.weixin.qq.com", "https://mp.weixin.qq.com:70000/s",
       "mp.weixin.qq.com"},
      // Too many digits for a number: the port is dropped, the host kept.
      {"https://www.x.com:123456789012345678901234567890/a", K::xTwitter, "x.com", "https://x.com/a", "x.com"},
      {"https://mp.weixin.qq.com:/s", K::wechat, "mp.weixin.qq.com", "https://mp.weixin.qq.com/s",
       "mp.weixin.qq.com"},
      {"http://Example.com:0080/a", K::normalWeb, "example.com", "http://example.com:80/a", "example.com"},
      {"http://[::1]:99999/x", K::normalWeb, "[::1]", "http://[::1]:99999/x", "[::1]"},
      {"https://u:p@ss@chatgpt.com/c/1", K::chatgpt, "chatgpt.com", "https://chatgpt.com/c/1", "chatgpt.com"},
      // Characters that may not stand unescaped do not hide the host.
      {"https://zh.example.org/wiki/中文 页面", K::normalWeb, "zh.example.org",
       "https://zh.example.org/wiki/%E4%B8%AD%E6%96%87%20%E9%A1%B5%E9%9D%A2", "zh.example.org"},
      {"https://zh.example.org:99999/wiki/中文", K::normalWeb, "zh.example.org",
       "https://zh.example.org:99999/wiki/%E4%B8%AD%E6%96%87", "zh.example.org"},
      {"https://mp.weixin.qq.com/s?title=中文", K::wechat, "mp.weixin.qq.com", "https://mp.weixin.qq.com/s",
       "mp.weixin.qq.com"},
      // Without a scheme there is no host to route by; the others read it behind "https://".
      {"a.com:99999/x", K::normalWeb, "a.com:99999", "https://a.com:99999/x", "a.com"},
      // No URL at all: nothing may take the scheme for the host.
      {"http://a.com:8o/x", K::normalWeb, "", "", "http://a.com:8o/x"},
      {"https://mp.weixin.qq.com: 80/s", K::normalWeb, "", "", "https://mp.weixin.qq.com: 80/s"},
      {"http://[::1/x", K::normalWeb, "", "", "http://[::1/x"},
      {"https://exa mple.com/", K::normalWeb, "", "", "https://exa mple.com/"},
  };
  // Midday UTC, so the local date is the same day in any zone within twelve hours.
  const Timestamp noon = *parseTimestamp("2024-03-05T12:00:00Z");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(resolveImportRoute(c.url).sourceKind, c.kind);
    EXPECT_EQ(ImportDomain::normalize(c.url), c.domain);
    EXPECT_EQ(redactedDiagnosticUrl(c.url, false), c.redacted);
    EXPECT_EQ(fallbackImportTitle(c.url, noon), std::string(c.titleName) + " · 2024-03-05");
  }
}

}  // namespace
}  // namespace ls
