/*
 * Turns the text a tab read returns into plain content and spots a ChatGPT page that was read too
 * early. Decoding is all or nothing: one bad escape or invalid UTF-8 gives the caller its input
 * back, so text that merely contains a percent sign, such as "100% sure", survives.
 */
#include "import/capture/captured_content.h"

#include <array>
#include <optional>

#include "core/text/text.h"

namespace ls::CapturedContent {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" has size 2 and fails here, while "%41" passes and gives 4 * 16
    // + 1 = 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Checked on the whole result, because one character may be spread over several escapes.
  if (!text::isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::string percentDecodedOrUnchanged(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  if (auto decoded = percentDecoded(text)) return std::move(*decoded);
  return std::string(text);
}

bool isUnstableChatGPTCapture(std::string_view text) {
  if (!text.starts_with("<article ")) return false;
  const auto close = text.find('>');
  if (close == std::string_view::npos) return false;
  // Limits the search to the tag, so marks quoted in the article's body don't count.
  const std::string_view openingTag = text.substr(0, close);
  static constexpr std::array<std::string_view, 4> marks = {
      "data-larkspan-source=\"chatgpt\"",
      "data-ls-capture-completeness=\"incomplete\"",
      "data-ls-capture-reason=\"unstable\"",
      "data-ls-capture-stability=\"unstable\"",
  };
  for (std::string_view mark : marks)
    if (openingTag.find(mark) == std::string_view::npos) return false;
  return true;
}

}  // namespace ls::CapturedContent
