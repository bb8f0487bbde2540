/*
 * Converts the typography settings between stored JSON and the CSS the reader page is built from.
 * Decoding is all or nothing and falls back to the defaults as a whole, while the CSS is guarded
 * number by number, since a value of the right type may still be out of range there.
 */
#include "app/services/reading_settings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/storage/settings_store.h"

namespace ls {
namespace {

// Whole part of a value, or the fallback's when it cannot be an integer.
long long wholeOr(double value, double fallback) {
  constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  // The largest int64, 2^63 - 1, rounds up to 2^63 as a double, so the upper test must be >= while
  // the lower bound is exact. 19.7 gives 19, and 2^63 gives the fallback.
  constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (!std::isfinite(value) || value < lo || value >= hi) return static_cast<long long>(fallback);
  return static_cast<long long>(std::trunc(value));
}

// Two decimals, independent of the process locale.
std::string twoDecimals(double value) {
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  // Fixed notation of a huge value does not fit the buffer: 1e300 needs over 300 characters, so
  // to_chars reports an error and the text is "0.00".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0.00";
  return std::string(buffer, result.ptr);
}

}  // namespace

ReadingSettings ReadingSettings::load(const SettingsStore& store) {
  try {
    auto stored = store.get(kSettingsKey);
    if (!stored) return {};
    return decode(*stored);
  } catch (const std::exception&) {
    return {};
  }
}

ReadingSettings ReadingSettings::decode(const std::string& json) {
  // With exceptions off, broken JSON comes back as a discarded value.
  auto value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return {};
  ReadingSettings settings;
  const char* numbers[] = {"fontSize", "lineHeight", "paragraphSpacing", "contentWidth"};
  double* targets[] = {&settings.fontSize, &settings.lineHeight, &settings.paragraphSpacing, &settings.contentWidth};
  // One bad field drops those already read: a stored fontSize of 22 without a contentWidth gives
  // 19, not 22.
  for (int i = 0; i < 4; ++i) {
    auto it = value.find(numbers[i]);
    if (it == value.end() || !it->is_number()) return {};
    *targets[i] = it->get<double>();
  }
  auto theme = value.find("theme");
  if (theme == value.end() || !theme->is_string()) return {};
  settings.theme = theme->get<std::string>();
  return settings;
}

std::string ReadingSettings::encode() const {
  nlohmann::json value = {{"fontSize", fontSize},
                          {"lineHeight", lineHeight},
                          {"paragraphSpacing", paragraphSpacing},
                          {"contentWidth", contentWidth},
                          {"theme", theme}};
  // JSON has no NaN or infinity; the library writes null for them, which decode answers with the
  // defaults.
  return value.dump();
}

std::string ReadingSettings::cssVars() const {
  const ReadingSettings defaults;
  std::string text;
  text += "--reader-font-size: " + std::to_string(wholeOr(fontSize, defaults.fontSize)) + "px;\n";
  text += "--reader-line-height: " + twoDecimals(lineHeight) + ";\n";
  text += "--reader-paragraph-spacing: " + twoDecimals(paragraphSpacing) + "em;\n";
  text += "--reader-content-width: " + std::to_string(wholeOr(contentWidth, defaults.contentWidth)) + "px;";
  return text;
}

}  // namespace ls
