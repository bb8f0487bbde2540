// The compact ordinal set answers "the next member at or after" as a plain sorted list would, at
// every density from empty to full.
#include "core/knowledge/ordinal_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ls {
namespace {

TEST(OrdinalSetTest, NextAtLeastMatchesASortedListAtEveryDensity) {
  std::mt19937 random(7);
  for (std::uint32_t total : {1u, 63u, 64u, 65u, 1000u, 100000u}) {
    for (double density : {0.0, 0.0005, 0.01, 0.1, 0.3, 0.6, 1.0}) {
      std::vector<std::uint32_t> members;
      std::bernoulli_distribution member(density);
      for (std::uint32_t i = 0; i < total; ++i)
        if (member(random)) members.push_back(i);
      const OrdinalSet set(members, total);
      EXPECT_EQ(set.size(), members.size());
      for (std::uint32_t from = 0; from <= total + 1; from += (total > 5000 ? 7 : 1)) {
        auto it = std::lower_bound(members.begin(), members.end(), from);
        const std::uint32_t expected = it == members.end() ? OrdinalSet::none : *it;
        ASSERT_EQ(set.nextAtLeast(from), expected) << total << " " << density << " from " << from;
      }
      if (members.size() >= 32 && density < 0.3)
        EXPECT_LT(set.bytes(), members.size() * sizeof(std::uint32_t)) << total << " " << density;
    }
  }
}

}  // namespace
}  // namespace ls
