// The sanitiser over real pages and known script-injection payloads, under every way a base URL
// can classify a page: cleaning its own output changes nothing, and nothing able to run script or
// navigate survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/cleaning/html_sanitizer.h"
#include "core/cleaning/url_safety.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/text/text.h"
#include "tests/core/cleaning/sanitizer_test_util.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// What must never be in the reader's HTML: checked on the parsed output, the way a web view
// would read it.
void expectNothingRunnable(const std::string& html) {
  const auto fragment = test::parseFragment(html);
  ASSERT_NE(fragment.root, nullptr);
  for (const html::Element* element : fragment.root->select("*")) {
    if (element == fragment.root) continue;
    const std::string tag(element->tagName());
    SCOPED_TRACE(tag);
    EXPECT_TRUE(HtmlSanitizer::isAllowedTag(tag));
    for (const auto& attribute : element->attributes()) {
      const std::string name(attribute.name());
      const std::string value = text::asciiLower(attribute.value());
      SCOPED_TRACE(name + "=" + value);
      EXPECT_FALSE(name.starts_with("on"));
      EXPECT_EQ(value.find("javascript:"), std::string::npos);
      EXPECT_EQ(value.find("vbscript:"), std::string::npos);
      if (name == "href") {
        EXPECT_TRUE(isSafeUrl(attribute.value()));
      }
      if (name == "src") {
        EXPECT_TRUE(value.starts_with("http") || value.starts_with("/") || value.starts_with("data:image/"));
      }
      if (name == "style") {
        for (const char* bad : {"url(", "expression", "@import", "behavior", "binding"})
          EXPECT_EQ(value.find(bad), std::string::npos) << bad;
      }
    }
  }
  EXPECT_TRUE(fragment.root->select("script,style,template,iframe,object,embed,svg,math,form,textarea,title").empty());
}

// Every way the base URL decides the site rules: none (pasted HTML, where X is recognised by its
// markup), an ordinary site, and each site with normalisers of its own.
struct BaseUrlMode {
  const char* name;
  std::optional<std::string_view> baseUrl;
  ImportSanitizationMode mode;
};

void PrintTo(const BaseUrlMode& mode, std::ostream* out) { *out << mode.name; }

constexpr BaseUrlMode kBaseUrlModes[] = {
    {"Pasted", std::nullopt, ImportSanitizationMode::generic},
    {"Generic", "https://example.org/articles/page.html", ImportSanitizationMode::generic},
    {"X", "https://x.com/someone/status/1234567890", ImportSanitizationMode::generic},
    {"ChatGpt", "https://chatgpt.com/share/0123-abcd", ImportSanitizationMode::generic},
    {"WeChat", "https://mp.weixin.qq.com/s?__biz=abc&mid=1", ImportSanitizationMode::weChatArticle},
};

struct PageOutcome {
  std::string page;
  std::string first;
  std::string second;
  ImportSanitizationMode mode;
  std::int64_t firstRetained = 0;
  std::int64_t secondRetained = 0;
};

// The pages are cleaned on a few threads (the sanitiser keeps no state), so that every page in
// every mode stays quick on a small CI machine; the checks run on the test's own thread.
std::vector<PageOutcome> cleanTwice(const std::vector<std::filesystem::path>& pages,
                                    std::optional<std::string_view> baseUrl) {
  std::vector<PageOutcome> outcomes(pages.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pages.size(); i = next++) {
      PageOutcome& outcome = outcomes[i];
      outcome.page = pages[i].filename().string();
      const auto first = HtmlSanitizer::sanitizeWithDiagnostics(test::fileBytes(pages[i]), baseUrl);
      const auto second = HtmlSanitizer::sanitizeWithDiagnostics(first.html, baseUrl);
      outcome.first = first.html;
      outcome.second = second.html;
      outcome.mode = first.mode;
      outcome.firstRetained = first.imageCounts.retained();
      outcome.secondRetained = second.imageCounts.retained();
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::jthread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  return outcomes;
}

class CorpusSanitizer : public testing::TestWithParam<BaseUrlMode> {};

TEST_P(CorpusSanitizer, EveryRealPageSanitisesIdempotently) {
  const auto pages = test::corpusPages();
  LS_REQUIRE_CORPUS_FILE(!pages.empty(), "web pages in " + (test::corpusDir() / "web-pages").string());
  const BaseUrlMode& mode = GetParam();
  for (const PageOutcome& outcome : cleanTwice(pages, mode.baseUrl)) {
    SCOPED_TRACE(outcome.page);
    EXPECT_EQ(outcome.mode, mode.mode);
    EXPECT_EQ(outcome.second, outcome.first) << "a second cleaning changed the HTML";
    EXPECT_EQ(outcome.secondRetained, outcome.firstRetained);
    expectNothingRunnable(outcome.first);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBaseUrlMode, CorpusSanitizer, testing::ValuesIn(kBaseUrlModes),
                         [](const testing::TestParamInfo<BaseUrlMode>& info) { return std::string(info.param.name); });

TEST(CorpusSanitizerPayloads, NoInjectionPayloadLeavesAnythingRunnable) {
  const auto path = test::corpusDir() / "xss" / "payloads.json";
  std::error_code error;
  LS_REQUIRE_CORPUS_FILE(std::filesystem::exists(path, error), "injection payloads at " + path.string());
  const auto payloads = nlohmann::json::parse(test::fileBytes(path));
  ASSERT_FALSE(payloads.empty());
  for (const auto& entry : payloads) {
    const std::string payload = entry.at("payload").get<std::string>();
    SCOPED_TRACE(entry.value("title", std::string()) + ": " + payload);
    for (const BaseUrlMode& mode : kBaseUrlModes) {
      SCOPED_TRACE(mode.name);
      const std::string once = HtmlSanitizer::sanitize(payload, mode.baseUrl);
      expectNothingRunnable(once);
      EXPECT_EQ(HtmlSanitizer::sanitize(once, mode.baseUrl), once);
    }
  }
}

}  // namespace
}  // namespace ls
