#include "import/capture/apple_script_text.h"

#include <charconv>

#include "core/text/text.h"

namespace ls::AppleScriptText {

std::string escaped(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size());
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
  const std::string trimmed = text::trimSpaces(field);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Parsed with its sign so that the most negative value still fits.
  const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
  return value;
}

}  // namespace ls::AppleScriptText
