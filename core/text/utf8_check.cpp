#include "core/text/utf8_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace ls::text {
namespace {

// A table-driven automaton without branches per byte, so mixed Chinese and ASCII text costs no
// mispredicted jumps. Each state is the bit offset of its own 6-bit slot in a byte's table row:
// the next state is row >> state, and the shift ignores the bits above the slot.
enum State : unsigned {
  kAccept = 0,
  kError = 6,
  kTail1 = 12,  // one continuation byte left
  kTail2 = 18,
  kTail3 = 24,
  kAfterE0 = 30,  // A0..BF, else overlong
  kAfterED = 36,  // 80..9F, else a surrogate
  kAfterF0 = 42,  // 90..BF, else overlong
  kAfterF4 = 48,  // 80..8F, else past U+10FFFF
};

constexpr std::array<std::uint64_t, 256> makeTable() {
  std::array<std::uint64_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    std::uint64_t row = 0;
    const auto to = [&row](State from, State next) { row |= std::uint64_t{next} << from; };
    State first = kError;
    if (b < 0x80) first = kAccept;
    else if (b >= 0xC2 && b < 0xE0) first = kTail1;
    else if (b == 0xE0) first = kAfterE0;
    else if (b == 0xED) first = kAfterED;
    else if (b > 0xE0 && b < 0xF0) first = kTail2;
    else if (b == 0xF0) first = kAfterF0;
    else if (b > 0xF0 && b < 0xF4) first = kTail3;
    else if (b == 0xF4) first = kAfterF4;
    const bool continuation = b >= 0x80 && b < 0xC0;
    to(kAccept, first);
    to(kError, kError);
    to(kTail1, continuation ? kAccept : kError);
    to(kTail2, continuation ? kTail1 : kError);
    to(kTail3, continuation ? kTail2 : kError);
    to(kAfterE0, b >= 0xA0 && b < 0xC0 ? kTail1 : kError);
    to(kAfterED, b >= 0x80 && b < 0xA0 ? kTail1 : kError);
    to(kAfterF0, b >= 0x90 && b < 0xC0 ? kTail2 : kError);
    to(kAfterF4, b >= 0x80 && b < 0x90 ? kTail2 : kError);
    table[b] = row;
  }
  return table;
}

constexpr std::array<std::uint64_t, 256> kTable = makeTable();

}  // namespace

bool checkUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::uint64_t state = kAccept;
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII eight bytes at a time, when no character is open.
    if ((state & 63) == kAccept) {
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
        i += 8;
      }
    }
    const std::size_t stop = std::min(n, i + 8);
    for (; i < stop; ++i) state = kTable[s[i]] >> (state & 63);
  }
  return (state & 63) == kAccept;
}

}  // namespace ls::text
