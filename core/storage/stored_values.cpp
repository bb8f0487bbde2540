/*
 * Turns a stored value of whatever type into text: lenientText takes text and blobs through
 * textOrBlob first and formats numbers itself.
 */
#include "core/storage/stored_values.h"

#include <cstdio>
#include <utility>

namespace ls::storage {

std::string lenientText(const DatabaseValue& value) {
  if (auto text = textOrBlob(value)) return std::move(*text);
  if (const auto* integer = value.integer()) return std::to_string(*integer);
  if (const auto* real = value.real()) {
    char buffer[32];
    // Seventeen significant digits let a double be read back exactly.
    std::snprintf(buffer, sizeof buffer, "%.17g", *real);
    return buffer;
  }
  return {};
}

std::optional<std::string> textOrBlob(const DatabaseValue& value) {
  if (const auto* text = value.text()) return *text;
  if (const auto* blob = value.blob()) return blob->bytes;
  return std::nullopt;
}

}  // namespace ls::storage
