// Transport capacity of the six formula types on a reference cell and the
// median diameter of a cell's sediment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quality/sed_capacity.h"
#include "tests/quality/sediment_fixture.h"

namespace {

// The reference cell: dx 10 m, dt 1 s, sed_K 1, block factor 1.
constexpr double dx = 10.0;
constexpr double capacity_dt = 1.0;
constexpr double vol_factor = capacity_dt * dx / 2645.23;

double capacity(ov_sediment_record& s, int type, double S, double h, double q) {
  return sed_transport_capacity(type, s, 1, S, h, q, capacity_dt, dx, 1.0, static_cast<int>(s.part_diam.size()) - 1,
                                vol_factor, 1.0);
}

}  // namespace

// q 0.01 m2/s, h 0.01 m, S 0.01 over one class of diameter d: the two
// reference values of types 1 and 2, q itself for the types outside 1 to 6,
// types 3 to 6 on either side of their diameter limits (a median of exactly
// 122 or 190 micrometres takes the coarser row), and no shear above type
// 6's threshold.
TEST(SedTransportCapacity, ReferenceCellByType) {
  struct row {
    int type;
    double d_mm;
    double S;
    double expected;
  };
  const row rows[] = {
      {1, 0.1, 0.01, 5.86364e-4},     {2, 0.1, 0.01, 0.0253855},       {0, 0.1, 0.01, 0.01},
      {7, 0.1, 0.01, 0.01},           {8, 0.1, 0.01, 0.01},            {9, 0.1, 0.01, 0.01},
      {3, 0.1, 0.01, 3.447756e-05},   {3, 0.122, 0.01, 1.835930e-05},  {4, 0.122, 0.01, 8.375488e-04},
      {5, 0.122, 0.01, 6.722589e-04}, {5, 0.19, 0.01, 2.934517e-02},   {6, 0.122, 0.01, 6.061319e-05},
      {6, 0.19, 0.01, 1.484115e-05},  {6, 0.19, 1e-4, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " d " << r.d_mm << " S " << r.S);
    auto s = sediment_record_for(1, {r.d_mm}, {1.0}, r.type);
    const double c = capacity(*s, r.type, r.S, 0.01, 0.01);
    if (r.expected == 0.0)
      EXPECT_EQ(c, 0.0);
    else
      EXPECT_NEAR(c, r.expected, 1e-6 * r.expected);
  }
}

// No water or no discharge: 0 for every type, before any class fraction is
// rewritten from the cell's volumes.
TEST(SedTransportCapacity, NoFlowGivesZeroAndTouchesNothing) {
  for (int type = 0; type <= 9; ++type) {
    for (const auto& [h, q] : {std::pair{0.0, 0.01}, std::pair{0.01, 1e-17}, std::pair{1e-17, 0.01}}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " h " << h << " q " << q);
      auto s = sediment_record_for(1, {0.01, 0.5}, {0.5, 0.5}, type);
      s->vol_sed[1][1][2] = 3.0;
      s->vol_sed[1][2][2] = 1.0;
      s->vol_sed[1][0][2] = 7.0;
      s->sed_fract[1][1][2] = 0.9;
      EXPECT_EQ(capacity(*s, type, 0.01, h, q), 0.0);
      EXPECT_EQ(s->sed_fract[1][1][2], 0.9);
      EXPECT_EQ(s->vol_sed[1][0][2], 7.0);
    }
  }
}

// Type 1 weights the classes by the suspended pool, else the deposited one,
// else the soil; it writes the class-0 totals it reads (0 on a bare cell).
TEST(SedTransportCapacity, TotalLoadWeightsByTheFirstPoolThatHoldsSediment) {
  const double fine_alone = 5.86364e-4;  // the 0.1 mm class alone (see above)
  auto s = sediment_record_for(1, {0.1, 0.4}, {0.25, 0.75}, 1);
  s->vol_sed[1][0][2] = 5.0;
  s->vol_sed[1][0][3] = 5.0;
  // Soil: 0.25 of the fine class and 0.75 of a class four times as coarse,
  // which carries a quarter as much per unit fraction.
  EXPECT_NEAR(capacity(*s, 1, 0.01, 0.01, 0.01), fine_alone * (0.25 + 0.75 / 4.0), 1e-9);
  EXPECT_EQ(s->vol_sed[1][0][2], 0.0);
  EXPECT_EQ(s->vol_sed[1][0][3], 0.0);
  // Deposited 3:1.
  s->vol_sed[1][1][3] = 3.0;
  s->vol_sed[1][2][3] = 1.0;
  EXPECT_NEAR(capacity(*s, 1, 0.01, 0.01, 0.01), fine_alone * (0.75 + 0.25 / 4.0), 1e-9);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][1][3], 0.75);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][2][3], 0.25);
  EXPECT_EQ(s->vol_sed[1][0][3], 4.0);
  // Suspended all coarse.
  s->vol_sed[1][2][2] = 2.0;
  EXPECT_NEAR(capacity(*s, 1, 0.01, 0.01, 0.01), fine_alone / 4.0, 1e-9);
  EXPECT_EQ(s->vol_sed[1][0][2], 2.0);
  EXPECT_EQ(s->sed_fract[1][1][2], 0.0);
}

// The median walks the classes from the coarsest down and interpolates
// log-linearly with the fraction of the class above alone.
TEST(MedianDiameter, InterpolatesBetweenTheClassesAroundTheMiddle) {
  struct row {
    std::vector<double> d_mm;
    std::vector<double> soil;
    double expected;  // um
  };
  const row rows[] = {
      {{0.01, 0.1, 0.5, 1.0}, {0.4, 0.3, 0.1, 0.2}, 137.973},
      {{0.01, 0.1, 1.0}, {0.5, 0.3, 0.2}, 100.0},
      {{0.2}, {1.0}, 200.0},
      {{0.2}, {0.3}, 200.0},  // one class below one half: still its diameter
      {{0.01, 0.1}, {0.3, 0.6}, 100.0},  // the coarsest class reaches one half alone
  };
  for (const row& r : rows) {
    auto s = sediment_record_for(1, r.d_mm, r.soil, 3);
    EXPECT_NEAR(median_diameter(*s, 1, static_cast<int>(r.d_mm.size())), r.expected, 1e-3) << r.expected;
  }
}

// Without suspended sediment the deposited pool decides, and its fractions
// are rewritten from its volumes.
TEST(MedianDiameter, DepositedPoolIsUsedAndRewritten) {
  auto s = sediment_record_for(1, {0.01, 0.1, 1.0}, {0.5, 0.3, 0.2}, 3);
  s->vol_sed[1][1][3] = 2.0;
  s->vol_sed[1][3][3] = 6.0;
  EXPECT_DOUBLE_EQ(median_diameter(*s, 1, 3), 1000.0);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][1][3], 0.25);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][2][3], 0.0);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][3][3], 0.75);
  EXPECT_EQ(s->sed_fract[1][1][1], 0.5);  // the soil's fractions stay
}
