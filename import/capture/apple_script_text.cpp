/*
 * Turns text into AppleScript string literals and reads integer fields back, with no state between
 * calls.
 */
#include "import/capture/apple_script_text.h"


#include "core/text/text.h"

namespace ls::AppleScriptText {

std::string escaped(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size());
  // For example, a backslash followed by a quote has two backslashes before the quote after this
  // pass, and three after the next.
  for (char c : text) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  std::string out;
  out.reserve(doubled.size());
  for (char c : doubled) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string literal(std::string_view text) { return "\"" + escaped(text) + "\""; }

std::optional<std::int64_t> integerField(std::string_view field) {
  return text::parseInt64(text::trimSpaces(field));
}

}  // namespace ls::AppleScriptText
