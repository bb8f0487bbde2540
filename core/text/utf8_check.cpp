#include "core/text/utf8_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LS_UTF8_CHECK_SSSE3 1
#include <immintrin.h>
#endif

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

bool checkByAutomaton(std::string_view bytes) {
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

#if defined(LS_UTF8_CHECK_SSSE3)

// Sixteen bytes at a time by table look-ups on each byte's and its predecessor's nibbles (the
// method of Keiser and Lemire): each error class is one bit, set when all three look-ups agree.
constexpr std::uint8_t kTooShort = 1 << 0;    // a lead or ASCII byte where a continuation was due
constexpr std::uint8_t kTooLong = 1 << 1;     // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;   // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;    // F4 90.., F5..
constexpr std::uint8_t kSurrogate = 1 << 4;   // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;   // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;   // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;    // a continuation after a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i lookup(__m128i nibbles, __m128i table) {
  return _mm_shuffle_epi8(table, nibbles);
}

__attribute__((target("ssse3"))) inline __m128i table16(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2,
                                                       std::uint8_t a3, std::uint8_t a4, std::uint8_t a5,
                                                       std::uint8_t a6, std::uint8_t a7, std::uint8_t a8,
                                                       std::uint8_t a9, std::uint8_t a10, std::uint8_t a11,
                                                       std::uint8_t a12, std::uint8_t a13, std::uint8_t a14,
                                                       std::uint8_t a15) {
  return _mm_setr_epi8(static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3),
                       static_cast<char>(a4), static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7),
                       static_cast<char>(a8), static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
                       static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14), static_cast<char>(a15));
}

// The error bits of `input` given the block before it.
__attribute__((target("ssse3"))) inline __m128i blockErrors(__m128i input, __m128i previous) {
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i byte1High = lookup(
      _mm_and_si128(_mm_srli_epi16(prev1, 4), low4),
      table16(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
              kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
              kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const std::uint8_t large = kCarry | kTooLarge | kTooLarge1000;
  const __m128i byte1Low =
      lookup(_mm_and_si128(prev1, low4),
             table16(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                     kCarry | kTooLarge, large, large, large, large, large, large, large, large, large | kSurrogate,
                     large, large));
  const __m128i byte2High = lookup(
      _mm_and_si128(_mm_srli_epi16(input, 4), low4),
      table16(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
              kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
              kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
              kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
              kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort));
  const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
  // Two continuations in a row are right where the third or fourth byte of a sequence is due.
  const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
  const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 1)));
  const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 1)));
  const __m128i due = _mm_cmpgt_epi8(_mm_or_si128(third, fourth), _mm_setzero_si128());
  return _mm_xor_si128(_mm_and_si128(due, _mm_set1_epi8(static_cast<char>(0x80))), special);
}

__attribute__((target("ssse3"))) bool checkBySsse3(std::string_view bytes) {
  const char* s = bytes.data();
  const std::size_t n = bytes.size();
  __m128i previous = _mm_setzero_si128();
  __m128i errors = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    errors = _mm_or_si128(errors, blockErrors(input, previous));
    previous = input;
  }
  const std::size_t rest = n - i;
  if (i == 0) {
    // Shorter than a block: loading sixteen bytes would read past the text.
    return checkByAutomaton(bytes);
  }
  if (rest > 0) {
    // The last sixteen bytes, shifted so that the rest comes first and zeros follow; loaded from
    // the text itself, since a copy into a buffer would stall on its reload.
    alignas(16) static constexpr unsigned char kShift[32] = {0,    1,    2,    3,    4,    5,    6,    7,
                                                             8,    9,    10,   11,   12,   13,   14,   15,
                                                             0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                             0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    const __m128i input =
        _mm_shuffle_epi8(last, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShift + 16 - rest)));
    errors = _mm_or_si128(errors, blockErrors(input, previous));
    previous = input;
  }
  // A sequence cut off at the end meets ASCII (a zero) where it needs a continuation; one zero
  // after the last byte is enough, and the shifted block has one unless the text filled it.
  if (rest == 0) errors = _mm_or_si128(errors, blockErrors(_mm_setzero_si128(), previous));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

bool hasSsse3() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

#endif

}  // namespace

bool checkUtf8(std::string_view bytes) {
#if defined(LS_UTF8_CHECK_SSSE3)
  if (hasSsse3()) return checkBySsse3(bytes);
#endif
  return checkByAutomaton(bytes);
}

// Both ways, for the tests.
bool checkUtf8ByAutomaton(std::string_view bytes) { return checkByAutomaton(bytes); }

}  // namespace ls::text
