// The sanitiser over real pages and known script-injection payloads: cleaning its own output
// changes nothing, and nothing able to run script or navigate survives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/cleaning/html_sanitizer.h"
#include "core/cleaning/url_safety.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/text/text.h"
#include "tests/core/cleaning/sanitizer_test_util.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::filesystem::path> corpusPages() {
  std::vector<std::filesystem::path> pages;
  const auto folder = test::corpusDir() / "web-pages";
  if (!std::filesystem::is_directory(folder)) return pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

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

TEST(CorpusSanitizer, EveryRealPageSanitisesIdempotently) {
  const auto pages = corpusPages();
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << test::corpusDir();
  for (const auto& page : pages) {
    SCOPED_TRACE(page.filename().string());
    const std::string input = readFile(page);
    const auto first = HtmlSanitizer::sanitizeWithDiagnostics(input, "https://example.org/articles/page.html");
    ASSERT_EQ(first.mode, ImportSanitizationMode::generic);
    const auto second = HtmlSanitizer::sanitizeWithDiagnostics(first.html, "https://example.org/articles/page.html");
    EXPECT_EQ(second.html, first.html);
    EXPECT_EQ(second.imageCounts.retained(), first.imageCounts.retained());
    // Without a base URL too, as pasted HTML arrives.
    const std::string pasted = HtmlSanitizer::sanitize(input, std::nullopt);
    EXPECT_EQ(HtmlSanitizer::sanitize(pasted, std::nullopt), pasted);
    expectNothingRunnable(first.html);
  }
}

TEST(CorpusSanitizer, NoInjectionPayloadLeavesAnythingRunnable) {
  const auto path = test::corpusDir() / "xss" / "payloads.json";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no payloads at " << path;
  const auto payloads = nlohmann::json::parse(readFile(path));
  ASSERT_FALSE(payloads.empty());
  for (const auto& entry : payloads) {
    const std::string payload = entry.at("payload").get<std::string>();
    SCOPED_TRACE(entry.value("title", std::string()) + ": " + payload);
    for (const std::optional<std::string_view> base :
         {std::optional<std::string_view>(), std::optional<std::string_view>("https://h.example/p/"),
          std::optional<std::string_view>("https://mp.weixin.qq.com/s")}) {
      const std::string once = HtmlSanitizer::sanitize(payload, base);
      expectNothingRunnable(once);
      EXPECT_EQ(HtmlSanitizer::sanitize(once, base), once);
    }
  }
}

}  // namespace
}  // namespace ls
