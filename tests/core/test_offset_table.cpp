#include <gtest/gtest.h>

#include <climits>

#include "core/offset_table.h"

namespace {

TEST(OffsetTable, LooksUpByDifferenceAndColumn) {
  struct lookup_case {
    int start;
    int end;
    bool second;
    int expected;
  };
  const lookup_case cases[] = {
      {5, 5, false, -1}, {5, 5, true, -1},    // row 0 has no entry
      {5, 7, false, 7},                        // row 2, column 0: 5 + 2
      {5, 9, true, 15},                        // row 4, column 1: 5 + 10
      {5, 20, false, 20}, {5, 20, true, 20},  // 13 or more apart: the end
      {7, 5, false, 5}, {7, 5, true, 5},      // end before start: the end
      {0, 12, false, -1}, {0, 10, false, 4},  // the last rows
      {INT_MIN, INT_MAX, true, INT_MAX},      // no overflow of the difference
  };
  for (const lookup_case& c : cases)
    EXPECT_EQ(lookup_offset(c.start, c.end, c.second), c.expected) << c.start << " " << c.end << " " << c.second;
}

}  // namespace
