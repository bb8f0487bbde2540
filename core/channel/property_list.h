#pragma once

// XML property lists, the format of the bundle's Info.plist. Binary property lists are not read
// (nothing on this platform writes them); they count as unparsable like any other bad input.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ls {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;

struct PlistDate {
  std::chrono::system_clock::time_point time;
  friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

struct PlistData {
  std::string bytes;
  friend bool operator==(const PlistData&, const PlistData&) = default;
};

struct PlistValue {
  std::variant<std::string, std::int64_t, double, bool, PlistDate, PlistData, PlistArray, PlistDictionary> value;

  const std::string* string() const { return std::get_if<std::string>(&value); }
  const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&value); }

  friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

namespace PropertyList {

// The value of an XML property list (dict, array, string, integer, real, true, false, date,
// data); nothing when the bytes are not one. Never reaches the network or outside entities.
// A date outside the years a PlistDate holds (about 1678 to 2262) reads as its nearest second.
std::optional<PlistValue> parse(std::string_view bytes);

}  // namespace PropertyList
}  // namespace ls
