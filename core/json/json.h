#pragma once

// How records travel as JSON: snake_case raw values, compact string lists, ISO 8601 dates, and
// whole JSON state files written atomically with sorted keys.

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/time/timestamp.h"

namespace ls {

using Json = nlohmann::json;  // object keys are kept sorted

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The raw (stored) texts of one enumeration, in declaration order.
template <class E, std::size_t N>
struct RawValues {
  std::array<std::pair<E, std::string_view>, N> entries;

  constexpr std::string_view toRaw(E value) const {
    for (const auto& [e, raw] : entries)
      if (e == value) return raw;
    return {};
  }
  // Exact, case-sensitive match; nothing for any other text.
  constexpr std::optional<E> fromRaw(std::string_view raw) const {
    for (const auto& [e, text] : entries)
      if (text == raw) return e;
    return std::nullopt;
  }
  constexpr E fromRaw(std::string_view raw, E fallback) const { return fromRaw(raw).value_or(fallback); }
  std::vector<E> allCases() const {
    std::vector<E> out;
    for (const auto& entry : entries) out.push_back(entry.first);
    return out;
  }
};

// Every case of a raw-text table in declaration order, as a constant array.
template <class E, std::size_t N>
constexpr std::array<E, N> casesOf(const RawValues<E, N>& table) {
  std::array<E, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = table.entries[i].first;
  return out;
}

// Parses strict JSON (no comments, no trailing text, valid UTF-8); nothing for any other text and
// for values nested deeper than 512 levels, which would overflow the stack later (never throws).
std::optional<Json> parseJson(std::string_view text);
// Parses JSON text or throws JsonError with a readable reason.
Json parseJsonOrThrow(std::string_view text);

// Compact JSON text of a list of strings: "[]" when empty, ["a","b"] otherwise; non-ASCII text
// is written as is, "/" is not escaped, invalid UTF-8 is replaced by U+FFFD. Never throws.
std::string encodeStringList(const std::vector<std::string>& values);
// Reads a JSON array of strings; nothing when the text is not exactly that.
std::optional<std::vector<std::string>> decodeStringList(std::string_view text);
// Lenient read: anything that is not a list of strings reads as an empty list.
std::vector<std::string> decodeStringListOrEmpty(std::string_view text);

// Compact JSON text of any value (invalid UTF-8 replaced, never throws).
std::string dumpCompact(const Json& value);
// Pretty-printed, sorted keys, two-space indent, "key": value (invalid UTF-8 replaced, never throws).
std::string dumpPretty(const Json& value);

// Dates inside JSON are stored-form ISO 8601 texts.
Json timestampToJson(Timestamp time);
std::optional<Timestamp> timestampFromJson(const Json& value);

// Reads a JSON state file; nothing when it does not exist; throws JsonError when it is not JSON
// and std::filesystem::filesystem_error when it cannot be read.
std::optional<Json> readJsonFile(const std::filesystem::path& path);
// Writes the whole file pretty-printed with sorted keys and a final line break, through a
// temporary file and a rename (ls::fs::writeFileAtomically); throws what that throws.
void writeJsonFileAtomically(const std::filesystem::path& path, const Json& value);

}  // namespace ls
