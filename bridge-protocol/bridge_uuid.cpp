/*
 * Converts between UUID text and its 16 bytes, and makes random ones. Bytes stand in text order,
 * the first two digits being byte 0, so parse and toString undo each other except for letter case.
 */
#include "bridge-protocol/bridge_uuid.h"

#include <random>

namespace ls {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<BridgeUuid> BridgeUuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  BridgeUuid uuid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < 36;) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // Reading i + 1 stays in bounds: each digit group has an even length, so a pair never
    // straddles a hyphen or the end.
    int high = hexValue(text[i]);
    int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return uuid;
}

BridgeUuid BridgeUuid::random() {
  static thread_local std::random_device device;
  BridgeUuid uuid;
  for (std::size_t i = 0; i < 16; i += 4) {
    std::uint32_t word = device();
    for (std::size_t k = 0; k < 4; ++k) uuid.bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  // Sets the version digit to 4 and the top two bits of byte 8 to 10: 0xFF becomes 0x4F and 0xBF.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
  return uuid;
}

std::string BridgeUuid::toString() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before these bytes land at text positions 8, 13, 18 and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace ls
