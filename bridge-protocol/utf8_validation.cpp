#include "bridge-protocol/utf8_validation.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define LS_UTF8_X86 1
#include <immintrin.h>
#endif

namespace ls::utf8_validation {
namespace {

// Checks the sequence at p (0x80 or above); returns the byte after it, or nullptr.
inline const unsigned char* nextAfterSequence(const unsigned char* p, const unsigned char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    // Three-byte characters (the Chinese, Japanese and Korean scripts) take the short road.
    if (end - p >= 4) {
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      if ((word & 0xC0C0F0u) == 0x8080E0u) {
        unsigned cp = (word & 0x0Fu) << 12 | (word >> 2 & 0xFC0u) | (word >> 16 & 0x3Fu);
        return cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? nullptr : p + 3;
      }
    }
  }
  std::size_t length = sequenceLength(p, end);
  return length ? p + length : nullptr;
}

std::size_t scalarFirstInvalid(const unsigned char* data, std::size_t size) {
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  while (p < end) {
    if (*p >= 0x80) {
      // Text in other scripts comes in runs: stay in this loop until the run ends.
      do {
        const unsigned char* next = nextAfterSequence(p, end);
        if (!next) return static_cast<std::size_t>(p - data);
        p = next;
      } while (p < end && *p >= 0x80);
      continue;
    }
    // ASCII eight bytes at a time, up to the next byte 0x80 or above.
    if constexpr (std::endian::native == std::endian::little) {
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (std::uint64_t high = word & 0x8080808080808080ULL) {
          p += std::countr_zero(high) / 8;
          break;
        }
        p += 8;
      }
      if (end - p >= 8) continue;
    }
    while (p < end && *p < 0x80) ++p;
  }
  return std::string_view::npos;
}

#if LS_UTF8_X86

// The lookup-table check. Each byte is classified together with the byte before it by three
// 16-entry tables, indexed by the high nibble of the byte before, its low nibble, and the high
// nibble of the byte itself; a bit that survives all three marks an error of that kind. What two
// bytes cannot tell (a continuation where the third or fourth byte of a sequence belongs, and
// nowhere else) is settled against the lead bytes two and three places back.
constexpr std::uint8_t kTooShort = 1 << 0;          // a lead byte not followed by a continuation
constexpr std::uint8_t kTooLong = 1 << 1;           // a continuation after an ASCII byte
constexpr std::uint8_t kOverlong3 = 1 << 2;         // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;          // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;         // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;         // C0 or C1 and a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6;      // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;         // F0 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;  // legal only as a third or fourth byte
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

// By the high nibble of the byte before.
constexpr std::uint8_t kByte1High[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
};

// By the low nibble of the byte before.
constexpr std::uint8_t kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
};

// By the high nibble of the byte itself.
constexpr std::uint8_t kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort,
};

// A block's last three bytes start a sequence that goes on into the next block where they exceed
// these (a four-byte lead three from the end, a three-byte lead or more two from the end, any
// lead at the end).
constexpr std::uint8_t kLastMaximum[3] = {0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

#define LS_SSSE3 __attribute__((target("ssse3"), always_inline)) inline
#define LS_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Processes 64 bytes at a time (four vectors of 16); a run of ASCII costs one test per 64 bytes.
namespace ssse3 {

struct State {
  __m128i previous, incomplete, error;
};

LS_SSSE3 __m128i table(const std::uint8_t (&entries)[16]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
}

LS_SSSE3 __m128i highNibbles(__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F)); }

LS_SSSE3 __m128i errors(__m128i input, __m128i previous) {
  __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  __m128i byte1High = _mm_shuffle_epi8(table(kByte1High), highNibbles(prev1));
  __m128i byte1Low = _mm_shuffle_epi8(table(kByte1Low), _mm_and_si128(prev1, _mm_set1_epi8(0x0F)));
  __m128i byte2High = _mm_shuffle_epi8(table(kByte2High), highNibbles(input));
  __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
  // 0x80 and above where the byte two back is E0 or above, or the byte three back F0 or above.
  __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m128i mustContinue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(mustContinue, special);
}

LS_SSSE3 __m128i incompleteAtEnd(__m128i v) {
  const __m128i maximum = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        static_cast<char>(kLastMaximum[0]), static_cast<char>(kLastMaximum[1]),
                                        static_cast<char>(kLastMaximum[2]));
  return _mm_subs_epu8(v, maximum);
}

LS_SSSE3 void step(State& s, const unsigned char* p) {
  __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3))) == 0) {
    s.error = _mm_or_si128(s.error, s.incomplete);
  } else {
    __m128i e = _mm_or_si128(_mm_or_si128(errors(v0, s.previous), errors(v1, v0)),
                             _mm_or_si128(errors(v2, v1), errors(v3, v2)));
    s.error = _mm_or_si128(s.error, e);
    s.incomplete = incompleteAtEnd(v3);
  }
  s.previous = v3;
}

__attribute__((target("ssse3"))) bool isValid(const unsigned char* p, std::size_t size) {
  State s{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  const unsigned char* end = p + size;
  for (; end - p >= 64; p += 64) step(s, p);
  // The rest padded with zeros, which also ends a sequence cut short by the end.
  unsigned char tail[64] = {};
  if (end > p) std::memcpy(tail, p, static_cast<std::size_t>(end - p));
  step(s, tail);
  __m128i error = _mm_or_si128(s.error, s.incomplete);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace ssse3

// The same with two vectors of 32; the bytes before a vector come across the lane boundary.
namespace avx2 {

struct State {
  __m256i previous, incomplete, error;
};

LS_AVX2 __m256i table(const std::uint8_t (&entries)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
}

LS_AVX2 __m256i highNibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

LS_AVX2 __m256i errors(__m256i input, __m256i previous) {
  __m256i across = _mm256_permute2x128_si256(previous, input, 0x21);  // previous high lane, input low lane
  __m256i prev1 = _mm256_alignr_epi8(input, across, 15);
  __m256i byte1High = _mm256_shuffle_epi8(table(kByte1High), highNibbles(prev1));
  __m256i byte1Low = _mm256_shuffle_epi8(table(kByte1Low), _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
  __m256i byte2High = _mm256_shuffle_epi8(table(kByte2High), highNibbles(input));
  __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
  __m256i third =
      _mm256_subs_epu8(_mm256_alignr_epi8(input, across, 14), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  __m256i fourth =
      _mm256_subs_epu8(_mm256_alignr_epi8(input, across, 13), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m256i mustContinue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(mustContinue, special);
}

LS_AVX2 __m256i incompleteAtEnd(__m256i v) {
  const __m256i maximum = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, static_cast<char>(kLastMaximum[0]), static_cast<char>(kLastMaximum[1]), static_cast<char>(kLastMaximum[2]));
  return _mm256_subs_epu8(v, maximum);
}

LS_AVX2 void step(State& s, const unsigned char* p) {
  __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  if (_mm256_movemask_epi8(_mm256_or_si256(v0, v1)) == 0) {
    s.error = _mm256_or_si256(s.error, s.incomplete);
  } else {
    s.error = _mm256_or_si256(s.error, _mm256_or_si256(errors(v0, s.previous), errors(v1, v0)));
    s.incomplete = incompleteAtEnd(v1);
  }
  s.previous = v1;
}

__attribute__((target("avx2"))) bool isValid(const unsigned char* p, std::size_t size) {
  State s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  const unsigned char* end = p + size;
  for (; end - p >= 64; p += 64) step(s, p);
  unsigned char tail[64] = {};
  if (end > p) std::memcpy(tail, p, static_cast<std::size_t>(end - p));
  step(s, tail);
  __m256i error = _mm256_or_si256(s.error, s.incomplete);
  return _mm256_testz_si256(error, error) != 0;
}

}  // namespace avx2

#undef LS_SSSE3
#undef LS_AVX2

#endif  // LS_UTF8_X86

}  // namespace

const char* kernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::ssse3:
      return "ssse3";
    case Kernel::avx2:
      return "avx2";
    case Kernel::scalar:
      break;
  }
  return "scalar";
}

const std::vector<Kernel>& supportedKernels() {
  static const std::vector<Kernel> kernels = [] {
    std::vector<Kernel> found{Kernel::scalar};
#if LS_UTF8_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) found.push_back(Kernel::ssse3);
    if (__builtin_cpu_supports("avx2")) found.push_back(Kernel::avx2);
#endif
    return found;
  }();
  return kernels;
}

Kernel fastestKernel() {
  static const Kernel fastest = supportedKernels().back();
  return fastest;
}

bool isValid(std::string_view bytes, Kernel kernel) {
  auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Every processor with AVX2 has SSSE3; a kernel this one lacks is never run.
  if (kernel > fastestKernel()) kernel = fastestKernel();
  switch (kernel) {
#if LS_UTF8_X86
    case Kernel::avx2:
      return avx2::isValid(data, bytes.size());
    case Kernel::ssse3:
      return ssse3::isValid(data, bytes.size());
#endif
    default:
      return scalarFirstInvalid(data, bytes.size()) == std::string_view::npos;
  }
}

std::size_t firstInvalid(std::string_view bytes) {
  return scalarFirstInvalid(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace ls::utf8_validation
