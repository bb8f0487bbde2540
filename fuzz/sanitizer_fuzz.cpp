// Any bytes through the sanitiser, without a base URL and under a plain, an X, a ChatGPT and a
// WeChat article address: it must not crash, must give HTML that a second cleaning leaves
// unchanged, and nothing in it may run script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/cleaning/html_sanitizer.h"
#include "core/cleaning/url_safety.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"

namespace {

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

void checkSafe(const std::string& html) {
  static const ls::html::Selector kAll("*");
  auto document = ls::html::Document::parse("<main>" + html + "</main>");
  if (document == nullptr) std::abort();
  ls::html::Element* root = document->selectFirst("main");
  if (root == nullptr) std::abort();
  for (const ls::html::Element* element : kAll.select(*root)) {
    if (element == root) continue;
    if (!ls::HtmlSanitizer::isAllowedTag(element->tagName())) std::abort();
    for (const auto& attribute : element->attributes()) {
      if (attribute.name().starts_with("on")) std::abort();
      if (attribute.name() == "href" && !ls::isSafeUrl(attribute.value())) std::abort();
      if (attribute.name() == "src" && startsWithNoCase(attribute.value(), "javascript:")) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string_view> bases[] = {std::nullopt, "https://h.example/a/b", "https://x.com/a/status/1",
                                                   "https://chatgpt.com/share/1", "https://mp.weixin.qq.com/s?x=1"};
  for (const auto& base : bases) {
    const std::string once = ls::HtmlSanitizer::sanitize(input, base);
    checkSafe(once);
    if (ls::HtmlSanitizer::sanitize(once, base) != once) std::abort();
  }
  return 0;
}
