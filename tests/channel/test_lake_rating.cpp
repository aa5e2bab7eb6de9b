// Lake rating curves: interpolation between the rows of a lake's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/lake_rating.h"
#include "tests/support/stdout_capture.h"

namespace {

TEST(lake_rating, InterpolatesBetweenRowsOneToCountOnly) {
  // Two lakes of three rows; lake 2's curve: elevations 100, 101, 103 and
  // volumes 10, 50, 250. Row 0 stays zero: scanning it would put a curve
  // point at (0, 0) below the first row.
  block_2d<double> elev;
  block_2d<double> volume;
  elev.reset(2, 3);
  volume.reset(2, 3);
  const double e[] = {100.0, 101.0, 103.0};
  const double v[] = {10.0, 50.0, 250.0};
  for (int row = 1; row <= 3; ++row) {
    elev[2][row] = e[row - 1];
    volume[2][row] = v[row - 1];
  }
  const std::string outside = "Error: lake 2: the value lies outside its rating curve; 0 is used.\n";
  struct rating_case {
    const char* what;
    int lake;
    double x;
    int count;
    double expected;
    std::string message;
  };
  const std::vector<rating_case> cases = {
      {"inside the first interval", 2, 100.5, 3, 30.0, ""},
      {"on an interior row", 2, 101.0, 3, 50.0, ""},
      {"inside the last interval", 2, 102.0, 3, 150.0, ""},
      {"on the first row", 2, 100.0, 3, 10.0, ""},
      {"on the last row", 2, 103.0, 3, 250.0, ""},
      {"below the first row", 2, 99.0, 3, 0.0, outside},
      {"above the last row", 2, 103.5, 3, 0.0, outside},
      {"beyond the rows counted", 2, 102.0, 2, 0.0, outside},
      {"more rows than the table holds", 2, 100.5, 4, 0.0, outside},
      {"a lake the table does not hold", 3, 100.5, 3, 0.0,
       "Error: lake 3: the value lies outside its rating curve; 0 is used.\n"},
  };
  for (const rating_case& c : cases) {
    SCOPED_TRACE(c.what);
    double y = -1.0;
    EXPECT_EQ(stdout_of([&] { y = lake_rating_interp(c.lake, c.x, c.count, elev, volume); }), c.message);
    EXPECT_DOUBLE_EQ(y, c.expected);
  }
  // The other way round: volume to elevation.
  EXPECT_DOUBLE_EQ(lake_rating_interp(2, 150.0, 3, volume, elev), 102.0);
}

}  // namespace
