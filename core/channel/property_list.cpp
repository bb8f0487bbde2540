/*
 * Turns the bytes of an XML property list into a tree of PlistValue. parse lets libxml2 build a
 * document, then parseValue walks it from the root, picking a reader by element name and calling
 * itself for arrays and dictionaries. The helpers signal a fault by throwing Unreadable, which
 * parse turns into an empty result, so a caller gets the whole tree or nothing. The values own
 * copies of their text and outlive the libxml2 document, which is freed when parse returns.
 */
#include "core/channel/property_list.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>

namespace ls::PropertyList {
namespace {

// Any fault anywhere in the document makes the whole list unreadable.
struct Unreadable {};

bool named(const xmlNode* node, const char* name) {
  return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool isBlank(const xmlChar* text) {
  for (; text && *text; ++text)
    if (!std::isspace(*text)) return false;
  return true;
}

// The element children of a node; text between them may only be whitespace.
std::vector<const xmlNode*> elementChildren(const xmlNode* node) {
  std::vector<const xmlNode*> children;
  for (const xmlNode* child = node->children; child; child = child->next) {
    switch (child->type) {
      case XML_ELEMENT_NODE:
        children.push_back(child);
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (!isBlank(child->content)) throw Unreadable{};
        break;
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        break;
      // References to entities that a document declares itself stay nodes of their own, because
      // parse does not ask libxml2 to substitute them; they end here, so their content is not
      // pulled in.
      default:
        throw Unreadable{};
    }
  }
  return children;
}

// The text of a leaf element (string, key, integer, ...): no element children allowed.
std::string textOf(const xmlNode* node) {
  std::string text;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content) text += reinterpret_cast<const char*>(child->content);
    } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
      throw Unreadable{};
    }
  }
  return text;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Reads sign, base and magnitude in turn, so "-0x10" becomes negative, base 16, magnitude 16 and
// gives -16. An unsigned magnitude has room for the one negative value whose absolute value does
// not fit in int64_t.
std::int64_t parseInteger(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // "0x" with no digits after it stays in base 10 and is refused, since from_chars stops at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) throw Unreadable{};
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars succeeds on a valid start alone, so "12a" is caught only by the end pointer.
  if (error != std::errc() || end != text.data() + text.size()) throw Unreadable{};
  if (negative) {
    if (magnitude > std::uint64_t{INT64_MAX} + 1) throw Unreadable{};
    // 9223372036854775808 cannot be held in int64_t before the sign is applied, so INT64_MIN is
    // returned directly.
    return magnitude == std::uint64_t{INT64_MAX} + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > std::uint64_t{INT64_MAX}) throw Unreadable{};
  return static_cast<std::int64_t>(magnitude);
}

double parseReal(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) throw Unreadable{};
  return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first: y = -1 gives era
  // -1 and yoe 399, which keeps yoe within 0 to 399.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "YYYY-MM-DDTHH:MM:SSZ", the one form property lists write.
PlistDate parseDate(std::string_view text) {
  text = trimmed(text);
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    throw Unreadable{};
  auto number = [&](std::size_t at, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) throw Unreadable{};
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
  unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59)
    throw Unreadable{};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table grants February 29 days whatever the year, so 1900-02-29 passes the range check and
  // is refused here.
  if (month == 2 && day == 29 && !leap) throw Unreadable{};
  std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // A list may hold any year from 0 to 9999, but the clock counts nanoseconds in 64 bits (about
  // 1678 to 2262): a date beyond that is held at the nearest second the clock has, so the rest of
  // the list stays readable and the conversion cannot overflow.
  using Clock = std::chrono::system_clock;
  constexpr std::int64_t earliest = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::min()).count() + 1;
  constexpr std::int64_t latest = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;
  seconds = std::clamp(seconds, earliest, latest);
  return PlistDate{Clock::time_point(std::chrono::seconds(seconds))};
}

// Base64 decoding through a bit queue: a character adds six bits, and a byte leaves once eight are
// waiting. "TWE=" queues 12 bits and emits 77, keeps 4, adds 6 and emits 97, and the last 2 bits
// are dropped, giving "Ma".
PlistData parseData(std::string_view text) {
  std::string bytes;
  std::uint32_t buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    if (padding) throw Unreadable{};  // data after the padding
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else throw Unreadable{};
    buffer = buffer << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return PlistData{std::move(bytes)};
}

PlistValue parseValue(const xmlNode* node, int depth) {
  // The limit bounds the recursion, so deep nesting ends as an unreadable list and not as an
  // exhausted stack.
  if (depth > 256) throw Unreadable{};
  if (named(node, "string")) return PlistValue{textOf(node)};
  if (named(node, "integer")) return PlistValue{parseInteger(textOf(node))};
  if (named(node, "real")) return PlistValue{parseReal(textOf(node))};
  if (named(node, "true") || named(node, "false")) {
    if (!trimmed(textOf(node)).empty()) throw Unreadable{};
    return PlistValue{named(node, "true")};
  }
  if (named(node, "date")) return PlistValue{parseDate(textOf(node))};
  if (named(node, "data")) return PlistValue{parseData(textOf(node))};
  if (named(node, "array")) {
    PlistArray array;
    for (const xmlNode* child : elementChildren(node)) array.push_back(parseValue(child, depth + 1));
    return PlistValue{std::move(array)};
  }
  if (named(node, "dict")) {
    PlistDictionary dictionary;
    auto children = elementChildren(node);
    // Keys and values alternate as siblings, so an odd count means a key without its value.
    if (children.size() % 2 != 0) throw Unreadable{};
    for (std::size_t i = 0; i < children.size(); i += 2) {
      if (!named(children[i], "key")) throw Unreadable{};
      // A repeated key keeps the value that comes last.
      dictionary.insert_or_assign(textOf(children[i]), parseValue(children[i + 1], depth + 1));
    }
    return PlistValue{std::move(dictionary)};
  }
  throw Unreadable{};
}

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

}  // namespace

std::optional<PlistValue> parse(std::string_view bytes) {
  if (bytes.substr(0, 6) == "bplist") return std::nullopt;
  // xmlReadMemory takes its length as an int, so a longer input would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  // No network, no external entities or DTDs, no messages on standard error.
  constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocumentDeleter> document(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
  if (!document) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (!root) return std::nullopt;
  try {
    // A plist wrapper must hold exactly one value; a root with another name is read as the value
    // itself.
    if (named(root, "plist")) {
      auto children = elementChildren(root);
      if (children.size() != 1) return std::nullopt;
      return parseValue(children.front(), 0);
    }
    return parseValue(root, 0);
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

}  // namespace ls::PropertyList
