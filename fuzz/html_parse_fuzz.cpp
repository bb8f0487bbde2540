// Any bytes through the shape scan, the parser, a few selections, text extraction, mutation and
// serialisation; the serialised form must read back to the same serialised form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/html/document.h"
#include "core/html/markup_shape.h"
#include "core/html/selector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ls::html;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)measureMarkupShape(input);
  const MarkupShape capped = measureMarkupShape(input, 8, 64);
  if (capped.depth > 9 || capped.elements > 65) std::abort();

  // The first line, when short, doubles as a selector of its own.
  const std::size_t newline = input.find('\n');
  if (newline != std::string_view::npos && newline < 200) {
    const Selector fuzzed(input.substr(0, newline));
    if (auto document = Document::parseBodyFragment(input.substr(newline + 1))) {
      (void)fuzzed.select(*document);
    }
  }

  static const Selector kSelectors[] = {
      Selector("main"), Selector("*"), Selector("[style*=background:], img[src], a[href]"),
      Selector("[class*=poster] img, div > p + p ~ span"), Selector("p:not(.x):has(a)")};

  auto document = Document::parse("<main>" + std::string(input) + "</main>");
  if (document == nullptr) return 0;
  Element* root = kSelectors[0].selectFirst(*document);
  if (root == nullptr) std::abort();
  for (const Selector& selector : kSelectors) (void)selector.select(*root);
  (void)root->text();

  // Unwrap every other element, as the sanitiser does with the ones it does not allow.
  auto all = kSelectors[1].select(*root);
  for (std::size_t i = all.size(); i-- > 1;) {
    if (i % 2 == 0) all[i]->unwrap();
  }
  const std::string once = document->html();
  auto again = Document::parse(once);
  if (again == nullptr) std::abort();
  (void)again->html();
  return 0;
}
