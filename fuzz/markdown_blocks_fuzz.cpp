// Any bytes through the Markdown block parser and the inline renderer: no crash, no hang, the
// blocks keep their shape (levels 1 to 6, no empty code, tables with a header), and every link
// the renderer writes goes to http or https.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ui/markdown_inline.h"
#include "app/ui/markdown_block_parser.h"
#include "core/text/text.h"

namespace {

void checkRendered(const std::string& text) {
  const std::string rich = ls::MarkdownInline::richTextOrPlain(text);
  if (!ls::text::isValidUtf8(rich)) std::abort();
  for (std::size_t at = rich.find("<a href=\""); at != std::string::npos; at = rich.find("<a href=\"", at + 1)) {
    // Schemes compare without case: "hTtps://" is an https link.
    const std::string target = ls::text::asciiLower(std::string_view(rich).substr(at + 9, 8));
    if (!target.starts_with("http://") && !target.starts_with("https://")) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using Kind = ls::MarkdownBlock::Kind;
  for (const auto& block : ls::MarkdownBlockParser::parse(input)) {
    if (block.kind == Kind::heading && (block.level < 1 || block.level > 6)) std::abort();
    if (block.kind == Kind::codeBlock && block.text.empty()) std::abort();
    if (block.kind == Kind::table && block.lines.empty()) std::abort();
    checkRendered(block.text);
    for (const auto& line : block.lines) checkRendered(line);
    for (const auto& row : block.rows)
      for (const auto& cell : row) checkRendered(cell);
  }
  return 0;
}
