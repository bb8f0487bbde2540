#pragma once

// Strict UTF-8 checking for the bridge codec: no overlong forms, no surrogates, nothing past
// U+10FFFF. Pages in Chinese or Japanese are almost all three-byte characters, where a byte-wise
// check costs as much as the copy itself, so x86 processors get a vector kernel (the lookup-table
// method: three table lookups on nibbles classify every byte pair at once), chosen at run time.
// Internal to this library.

#include <cstddef>
#include <string_view>
#include <vector>

namespace ls::utf8_validation {

enum class Kernel { scalar, ssse3, avx2 };

const char* kernelName(Kernel kernel);

// The kernels this processor can run, scalar first and fastest last.
const std::vector<Kernel>& supportedKernels();

Kernel fastestKernel();

bool isValid(std::string_view bytes, Kernel kernel);
// Short strings (keys, identifiers) are done sooner byte by byte than by a padded vector.
inline bool isValid(std::string_view bytes) {
  return isValid(bytes, bytes.size() < 32 ? Kernel::scalar : fastestKernel());
}

// Offset of the first sequence that does not decode, or npos.
std::size_t firstInvalid(std::string_view bytes);

// Length of the UTF-8 sequence whose lead byte (0x80 or above) is at p, or 0 when it is invalid.
inline std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
  auto continuation = [&](std::ptrdiff_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return end - p > i && p[i] >= low && p[i] <= high;
  };
  unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
  if (c == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
  if (c == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
  if (c == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  if (c == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
  return 0;
}

}  // namespace ls::utf8_validation
