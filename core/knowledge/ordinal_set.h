#pragma once

// A fixed set of small whole numbers (ordinals below a known total), kept in little memory: as a
// bitmap when the set is dense, else Elias-Fano coded (about 2 + log2(total / size) bits each),
// and asked only for the next member at or after a number.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace ls {

class OrdinalSet {
 public:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  OrdinalSet() = default;
  // `sorted` strictly increasing, every member below `total`.
  OrdinalSet(const std::vector<std::uint32_t>& sorted, std::uint32_t total);

  // The smallest member at or after `from`; `none` when there is none.
  std::uint32_t nextAtLeast(std::uint32_t from) const;
  std::size_t size() const { return size_; }
  std::size_t bytes() const;

 private:
  std::size_t selectZero(std::size_t rank) const;
  std::uint32_t low(std::size_t index) const;

  std::size_t size_ = 0;
  bool bitmap_ = false;
  unsigned lowBits_ = 0;
  std::size_t highLength_ = 0;
  std::vector<std::uint64_t> bits_;  // the bitmap, or the unary high parts
  std::vector<std::uint64_t> lows_;
  std::vector<std::uint32_t> zeroSamples_;  // where every 256th zero of the high parts is
};

}  // namespace ls
