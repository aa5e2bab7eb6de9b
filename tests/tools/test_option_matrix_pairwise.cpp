// The option matrix's pairwise covering set: every pair allowed together
// meets in a case, no case holds a pair or a whole the caller refuses, and
// one seed gives one set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tools/option_matrix/pairwise.h"

namespace {

// Twelve items in four groups of three (a case holds one of a group, as
// the matrix's modifiers do), two of them never together, and three that
// go two by two but not all at once (as a modifier that fits only the
// project the others left).
constexpr int cover_items = 12;

bool cover_allowed(int i, int j) {
  if (i / 3 == j / 3) return false;
  return !(std::min(i, j) == 0 && std::max(i, j) == 5);
}

bool cover_valid(const std::vector<int>& items) {
  for (std::size_t a = 0; a < items.size(); ++a)
    for (std::size_t b = a + 1; b < items.size(); ++b)
      if (!cover_allowed(items[a], items[b])) return false;
  const auto has = [&](int k) { return std::find(items.begin(), items.end(), k) != items.end(); };
  return !(has(1) && has(4) && has(7));
}

TEST(OptionMatrixPairwise, CoversEveryAllowedPairAndNoOther) {
  for (const int largest : {2, 3, 12}) {
    const matrix::pair_cover cover = matrix::cover_pairs(cover_items, cover_allowed, cover_valid, 20261216u, largest);
    std::set<std::pair<int, int>> met;
    for (const std::vector<int>& c : cover.cases) {
      EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
      EXPECT_GE(c.size(), 2u);
      EXPECT_LE(static_cast<int>(c.size()), largest);
      EXPECT_TRUE(cover_valid(c)) << "a case the caller refuses, of " << c.size() << " items";
      for (std::size_t a = 0; a < c.size(); ++a)
        for (std::size_t b = a + 1; b < c.size(); ++b) met.insert({c[a], c[b]});
    }
    std::size_t allowed = 0;
    for (int i = 0; i < cover_items; ++i)
      for (int j = i + 1; j < cover_items; ++j) {
        if (!cover_allowed(i, j)) continue;
        ++allowed;
        EXPECT_TRUE(met.count({i, j})) << "pair " << i << "," << j << " never meets, cases of " << largest;
      }
    EXPECT_EQ(cover.allowed, allowed);
    EXPECT_EQ(cover.covered, allowed);
    // Cases of several items keep the set well under one case a pair.
    if (largest > 2) {
      EXPECT_LE(cover.cases.size(), allowed * 2 / 3) << largest;
    }
  }
}

TEST(OptionMatrixPairwise, OneSeedOneSet) {
  const auto cases = [](std::uint32_t seed) {
    return matrix::cover_pairs(cover_items, cover_allowed, cover_valid, seed, 12).cases;
  };
  EXPECT_EQ(cases(7u), cases(7u));
  EXPECT_EQ(cases(20261216u), cases(20261216u));
  // A set of one item, or of items that may not meet, has no case.
  EXPECT_TRUE(matrix::cover_pairs(1, cover_allowed, cover_valid, 7u, 12).cases.empty());
  const matrix::pair_cover none = matrix::cover_pairs(3, cover_allowed, cover_valid, 7u, 12);
  EXPECT_TRUE(none.cases.empty());
  EXPECT_EQ(none.allowed, 0u);
}

}  // namespace
