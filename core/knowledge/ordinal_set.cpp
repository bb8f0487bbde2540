/*
 * Packs a sorted list of numbers once, in the constructor, and then answers "next member from
 * here" by bit scans. The constructor estimates the size of both layouts and keeps the smaller;
 * nextAtLeast branches on that choice. In the coded layout a number is split: its low bits lie
 * side by side in lows_, and its high part is the position of a one bit in bits_. selectZero finds
 * where a high part begins, and low supplies the rest of the number. Queries change nothing in the
 * object.
 */
#include "core/knowledge/ordinal_set.h"

#include <algorithm>
#include <bit>

namespace ls {
namespace {

// The constructor records samples at this spacing and selectZero divides by it, so both must use
// the same value.
constexpr std::size_t kZeroSampleEvery = 256;

bool bitAt(const std::vector<std::uint64_t>& words, std::size_t at) { return (words[at / 64] >> (at % 64)) & 1; }

void setBit(std::vector<std::uint64_t>& words, std::size_t at) { words[at / 64] |= std::uint64_t{1} << (at % 64); }

}  // namespace

OrdinalSet::OrdinalSet(const std::vector<std::uint32_t>& sorted, std::uint32_t total) : size_(sorted.size()) {
  if (size_ == 0) return;
  // Taken in 64 bits so that adding 1 to the last member cannot wrap.
  const std::uint64_t universe = std::max<std::uint64_t>(total, std::uint64_t{sorted.back()} + 1);
  // The low part gets floor(log2(universe / size)) bits. For {3, 10, 50} with total 100 that is
  // 100 / 3 = 33, so 5 bits. With members below `total` it is at most 31, which keeps the 32-bit
  // shifts valid.
  lowBits_ = universe / size_ > 1 ? static_cast<unsigned>(std::bit_width(universe / size_) - 1) : 0;
  // One bit per member and one zero to close each high-part bucket: 3 + (100 >> 5) + 1 = 7 in the
  // example.
  highLength_ = size_ + static_cast<std::size_t>(universe >> lowBits_) + 1;
  // The example needs 3 * 5 + 7 = 22 bits against 100 for a bitmap, so it is coded.
  if (size_ * lowBits_ + highLength_ >= universe) {
    bitmap_ = true;
    bits_.assign(static_cast<std::size_t>((universe + 63) / 64), 0);
    for (std::uint32_t ordinal : sorted) setBit(bits_, ordinal);
    return;
  }
  bits_.assign((highLength_ + 63) / 64, 0);
  lows_.assign((size_ * lowBits_ + 63) / 64, 0);
  const std::uint64_t lowMask = (std::uint64_t{1} << lowBits_) - 1;
  for (std::size_t i = 0; i < size_; ++i) {
    // Adding i gives members of one bucket separate bits: 3, 10 and 50 have high parts 0, 0 and 1
    // and set bits 0, 1 and 3.
    setBit(bits_, (sorted[i] >> lowBits_) + i);
    const std::uint64_t value = sorted[i] & lowMask;
    for (unsigned b = 0; b < lowBits_; ++b)
      if ((value >> b) & 1) setBit(lows_, i * lowBits_ + b);
  }
  std::size_t zeros = 0;
  for (std::size_t at = 0; at < highLength_; ++at) {
    if (bitAt(bits_, at)) continue;
    if (zeros % kZeroSampleEvery == 0) zeroSamples_.push_back(static_cast<std::uint32_t>(at));
    ++zeros;
  }
}

std::uint32_t OrdinalSet::low(std::size_t index) const {
  if (lowBits_ == 0) return 0;
  const std::size_t first = index * lowBits_;
  const std::size_t word = first / 64, shift = first % 64;
  std::uint64_t value = lows_[word] >> shift;
  // The value straddles two words here. The shift is then above 0, so 64 - shift stays below 64.
  if (shift + lowBits_ > 64) value |= lows_[word + 1] << (64 - shift);
  return static_cast<std::uint32_t>(value & ((std::uint64_t{1} << lowBits_) - 1));
}

// Where the zero of this rank (counting from 0) is, or highLength_ when there are fewer.
std::size_t OrdinalSet::selectZero(std::size_t rank) const {
  const std::size_t sample = rank / kZeroSampleEvery;
  if (sample >= zeroSamples_.size()) return highLength_;
  std::size_t at = zeroSamples_[sample];
  std::size_t left = rank % kZeroSampleEvery;
  while (at < highLength_) {
    const std::size_t word = at / 64;
    std::uint64_t zeros = ~bits_[word] & (~std::uint64_t{0} << (at % 64));
    const std::size_t count = static_cast<std::size_t>(std::popcount(zeros));
    if (left < count) {
      // Clears the lowest remaining zero until the wanted one is the lowest.
      for (; left > 0; --left) zeros &= zeros - 1;
      const std::size_t found = word * 64 + static_cast<std::size_t>(std::countr_zero(zeros));
      // The last word can have padding past highLength_ that also looks like zeros, hence the
      // limit.
      return found < highLength_ ? found : highLength_;
    }
    left -= count;
    at = (word + 1) * 64;
  }
  return highLength_;
}

std::uint32_t OrdinalSet::nextAtLeast(std::uint32_t from) const {
  if (size_ == 0) return none;
  if (bitmap_) {
    std::size_t word = from / 64;
    if (word >= bits_.size()) return none;
    std::uint64_t bits = bits_[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++word == bits_.size()) return none;
      bits = bits_[word];
    }
    return static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
  }
  // The members whose high part is at least from's follow the zero that ends the lower buckets.
  const std::size_t high = from >> lowBits_;
  // For 40 in the example the high part is 1, the zero of rank 0 is at bit 2, and the scan starts
  // at bit 3. With too few zeros this lands past highLength_ and the next line ends the search.
  std::size_t at = high == 0 ? 0 : selectZero(high - 1) + 1;
  if (at >= highLength_) return none;
  // Of the bits before `at`, `high` are zeros, so the rest count the members passed: 3 - 1 = 2,
  // and the value becomes (1 << 5) | 18 = 50.
  std::size_t index = at - high;
  while (index < size_) {
    const std::size_t word = at / 64;
    std::uint64_t ones = bits_[word] & (~std::uint64_t{0} << (at % 64));
    if (ones == 0) {
      at = (word + 1) * 64;
      if (at >= highLength_) return none;
      continue;
    }
    at = word * 64 + static_cast<std::size_t>(std::countr_zero(ones));
    // Every bit before `at` is either one of the `index` members before or a zero.
    const std::uint32_t value = static_cast<std::uint32_t>(((at - index) << lowBits_) | low(index));
    // Members of the first bucket can still be too small: from 5, the scan meets 3, goes on and
    // returns 10.
    if (value >= from) return value;
    ++index;
    ++at;
  }
  return none;
}

// Counts reserved capacity, not used length, and leaves out the object itself.
std::size_t OrdinalSet::bytes() const {
  return (bits_.capacity() + lows_.capacity()) * sizeof(std::uint64_t) + zeroSamples_.capacity() * sizeof(std::uint32_t);
}

}  // namespace ls
