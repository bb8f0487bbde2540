// The page-shape judgement against the parser it stands in for: whatever the bytes, the tree the
// parser builds is no deeper and holds no more elements than a small factor of what the scan
// measured. A scan that reads a script's end, a comment or a CDATA section where the parser does
// not, or closes elements the parser keeps open, fails here: through such a gap a short prefix
// hides a page of any depth from the judgement.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "core/html/document.h"
#include "core/html/markup_shape.h"

namespace {

// The parser adds html, head and body, and the table parts a page leaves out (a body and a row
// for each table), and makes copies of formatting elements; the scan counts none of them.
constexpr std::size_t kFactor = 3;
constexpr std::size_t kSlack = 8;

// Depth and element count of the parsed tree, without recursion (the tree may be deep).
std::pair<std::size_t, std::size_t> parsedShape(const ls::html::Node& root) {
  std::size_t deepest = 0;
  std::size_t elements = 0;
  std::vector<std::pair<const ls::html::Node*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    for (const ls::html::Node* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
      if (!child->isElement()) continue;
      ++elements;
      deepest = std::max(deepest, depth + 1);
      pending.emplace_back(child, depth + 1);
    }
  }
  return {deepest, elements};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ls::html;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const MarkupShape measured = measureMarkupShape(input);
  const auto document = Document::parse(input);
  if (document == nullptr) return 0;
  const auto [depth, elements] = parsedShape(*document);
  if (depth > kFactor * measured.depth + kSlack || elements > kFactor * measured.elements + kSlack) {
    std::fprintf(stderr, "parsed depth %zu, elements %zu; measured depth %zu, elements %zu\n", depth, elements,
                 measured.depth, measured.elements);
    std::abort();
  }
  return 0;
}
