#include <gtest/gtest.h>

#include <vector>

#include "core/grid_partition.h"

namespace {

// A bordered numbered mask from rows of 0/1 flags.
std::vector<int> numbered_mask(const std::vector<std::vector<int>>& flags, int& cells) {
  const int rows = static_cast<int>(flags.size());
  const int cols = static_cast<int>(flags[0].size());
  std::vector<int> mask(static_cast<std::size_t>((rows + 2) * (cols + 2)), 0);
  cells = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (flags[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)])
        mask[static_cast<std::size_t>(r * (cols + 2) + c)] = ++cells;
  return mask;
}

TEST(GridPartition, OneProcessTakesEverything) {
  int cells = 0;
  const std::vector<int> mask = numbered_mask({{0, 1, 1}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}}, cells);
  grid_partition_record p;
  build_grid_partition(mask, 4, 3, cells, 0, 1, p);
  EXPECT_EQ(p.row_counts, (std::vector<int>{0, 2, 2, 1, 3}));
  EXPECT_EQ(p.col_counts, (std::vector<int>{0, 2, 4, 2}));
  EXPECT_EQ(p.short_row_mask, (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_EQ(p.short_col_mask, (std::vector<int>{0, 1, 1, 1}));
  ASSERT_EQ(p.cell_row_flags.size(), static_cast<std::size_t>(cells) + 1);
  ASSERT_EQ(p.cell_col_flags.size(), static_cast<std::size_t>(cells) + 1);
  for (int c = 1; c <= cells; ++c) {
    EXPECT_EQ(p.cell_row_flags[static_cast<std::size_t>(c)], 1) << c;
    EXPECT_EQ(p.cell_col_flags[static_cast<std::size_t>(c)], 1) << c;
  }
  EXPECT_EQ(p.row_imbalance, 0);
}

TEST(GridPartition, SymmetricMaskSplitsEvenlyBetweenTwoProcesses) {
  int cells = 0;
  const std::vector<int> mask = numbered_mask({{1, 1, 1, 1}, {0, 1, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}}, cells);
  ASSERT_EQ(cells, 12);
  grid_partition_record p;
  build_grid_partition(mask, 4, 4, cells, 1, 2, p);  // the second process
  EXPECT_EQ(p.row_bands, (std::vector<int>{0, 2, 2}));
  EXPECT_EQ(p.row_imbalance, 0);
  EXPECT_EQ(p.col_imbalance, 0);
  EXPECT_EQ(p.short_row_mask, (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(p.short_col_mask, (std::vector<int>{0, 0, 0, 1, 1}));
  // Cells 7 and 8 (row 3) and 9 to 12 (row 4) are in the second row band.
  for (int c = 1; c <= cells; ++c) EXPECT_EQ(p.cell_row_flags[static_cast<std::size_t>(c)], c >= 7 ? 1 : 0) << c;
}

TEST(GridPartition, EqualImbalancesKeepTheEarlierCandidate) {
  // Three lines of one cell each in two bands: every candidate is off by one.
  grid_partitioner part;
  part.setup(3, {0, 1, 1, 1}, 3, 2);
  EXPECT_EQ(part.half_width(), 1);
  ASSERT_EQ(part.candidate_count(), 5);
  std::vector<int> sizes;
  long long imbalance = -1;
  part.compute(sizes, imbalance);
  EXPECT_EQ(imbalance, 1);
  // The smallest target share closes the first band after one line.
  EXPECT_EQ(sizes, (std::vector<int>{0, 1, 2}));
  // The largest share gives the other layout with the same imbalance.
  EXPECT_EQ(part.candidate(4), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(part.imbalance_of(4), 1);
}

TEST(GridPartition, StrictlyBetterLaterCandidateMovesToTheFront) {
  // Counts 1, 1, 1, 3 in two bands: only a share of 3 or more balances them.
  grid_partitioner part;
  part.setup(6, {0, 1, 1, 1, 3}, 4, 2);
  std::vector<int> sizes;
  long long imbalance = -1;
  part.compute(sizes, imbalance);
  EXPECT_EQ(sizes, (std::vector<int>{0, 3, 1}));
  EXPECT_EQ(imbalance, 0);
  EXPECT_EQ(part.band_max(0), 3);
  EXPECT_EQ(part.band_min(0), 3);
}

}  // namespace
