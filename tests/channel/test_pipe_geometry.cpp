// Storm-drain pipe sections: geometry at a depth, critical and normal depth.
#include <gtest/gtest.h>

#include <cmath>

#include "channel/pipe_geometry.h"
#include "core/errors.h"
#include "tests/support/stdout_capture.h"

namespace {

// Gravity in m/s2. The critical flow check below divides the flow by its root.
constexpr double g = 9.81;

// With terminate set the reporter leaves the code standing.
class pipe_geometry_test : public testing::Test {
 protected:
  void SetUp() override {
    // The error record is global, so each test starts from a blank one; a code left by another
    // test would break the checks that it is still 0.
    global_error = error_record{};
    global_error.terminate = 1;
  }
  void TearDown() override { global_error = error_record{}; }
};

TEST_F(pipe_geometry_test, FullAndPartlyFullSections) {
  // Circle at (and above) its diameter: full, no top width.
  for (double y : {0.5, 0.8}) {
    const pipe_section c = pipe_section_geom(0.5, y, 0.0, 1);
    // Both depths must give the full circle of radius 0.25: pi * 0.25^2 = 0.1963495, and a
    // perimeter of pi * 0.5 = 1.570796.
    EXPECT_NEAR(c.area, 0.1963495, 1e-7);
    EXPECT_NEAR(c.perimeter, 1.570796, 1e-6);
    EXPECT_EQ(c.top_width, 0.0);
  }
  // Circle half full: half the area, half the circumference, top width d.
  const pipe_section half = pipe_section_geom(0.5, 0.25, 0.0, 1);
  EXPECT_NEAR(half.area, M_PI * 0.25 * 0.25 / 2.0, 1e-12);
  EXPECT_NEAR(half.perimeter, M_PI * 0.25, 1e-12);
  EXPECT_NEAR(half.top_width, 0.5, 1e-12);

  // Fitted section at s = 1 (and capped above it).
  for (double y : {1.2, 2.0}) {
    const pipe_section f = pipe_section_geom(1.2, y, 0.9, 2);
    EXPECT_NEAR(f.area, 0.7942021518 * 1.2 * 0.9, 1e-10);
    // At s = 1 the hydraulic radius is the bare sum of the five coefficients, about 0.31962, times
    // the height of 1.2, so about 0.3835. The perimeter is checked only through it, as area over
    // radius.
    const double radius = (1.1666329 - 0.0382820242 - 1.32389992 + 1.04200851 - 0.526837711) * 1.2;
    EXPECT_NEAR(f.area / f.perimeter, radius, 1e-12);
  }

  // Rectangle: open below its height, closed at it.
  const pipe_section r = pipe_section_geom(1.0, 0.4, 2.0, 3);
  EXPECT_DOUBLE_EQ(r.area, 0.8);
  // Bed and two wetted sides: 2 + 2 * 0.4 = 2.8. At full height the roof counts too: 2 * (1 + 2) =
  // 6.
  EXPECT_DOUBLE_EQ(r.perimeter, 2.8);
  EXPECT_DOUBLE_EQ(r.top_width, 2.0);
  const pipe_section rf = pipe_section_geom(1.0, 1.0, 2.0, 3);
  EXPECT_DOUBLE_EQ(rf.area, 2.0);
  EXPECT_DOUBLE_EQ(rf.perimeter, 6.0);
  EXPECT_DOUBLE_EQ(rf.top_width, 0.0);

  // Despite its name this returns the flow area at a depth. Its arguments run type, height, width,
  // depth, unlike those of pipe_section_geom; type 2 gives 0.
  EXPECT_NEAR(crit_depth_geom(1, 0.5, 0.0, 0.25), half.area, 1e-15);
  EXPECT_DOUBLE_EQ(crit_depth_geom(3, 1.0, 2.0, 0.4), 0.8);
  EXPECT_EQ(crit_depth_geom(2, 1.0, 2.0, 0.4), 0.0);
}

TEST_F(pipe_geometry_test, NegativeDepthHoldsNoWater) {
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    const pipe_section s = pipe_section_geom(0.6, -0.1, 0.8, type);
    EXPECT_EQ(s.area, 0.0);
    // A rectangle keeps its width of 0.8 as top width and wetted bed even without water; the other
    // two types drop to zero.
    EXPECT_EQ(s.top_width, type == 3 ? 0.8 : 0.0);
    EXPECT_EQ(s.perimeter, type == 3 ? 0.8 : 0.0);
    EXPECT_EQ(crit_depth_geom(type, 0.6, 0.8, -0.1), 0.0);
  }
}

TEST_F(pipe_geometry_test, CriticalDepthMeetsTheCriticalFlowCondition) {
  double yc = 0.0;
  EXPECT_EQ(superlink_crit_calc(3, 1.0, 1.0, 0.5, yc), 0);
  // For a rectangle the depth has a closed form, (Q^2 / (g w^2))^(1/3): (0.25 / 9.81)^(1/3) =
  // 0.294277.
  EXPECT_NEAR(yc, 0.294277, 1e-6);

  for (double q : {0.01, 0.05, 0.1, 0.2}) {
    SCOPED_TRACE(q);
    ASSERT_EQ(superlink_crit_calc(1, 0.5, 0.0, q, yc), 0);
    ASSERT_GT(yc, 0.0);
    // The depth must lie strictly inside the pipe, because the top width is 0 at the diameter and
    // the check below divides by it.
    ASSERT_LT(yc, 0.5);
    const pipe_section s = pipe_section_geom(0.5, yc, 0.0, 1);
    EXPECT_NEAR(s.area * std::sqrt(s.area / s.top_width), q / std::sqrt(g), 1e-8);
    EXPECT_NEAR(crit_depth_geom(1, 0.5, 0.0, yc), s.area, 1e-15);
  }
  EXPECT_EQ(superlink_crit_calc(1, 0.5, 0.0, 0.0, yc), 0);
  // yc still holds the depth of the last flow, so this shows that a zero flow writes 0 rather than
  // leaving the output alone.
  EXPECT_EQ(yc, 0.0);
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(pipe_geometry_test, NormalDepthSatisfiesManning) {
  const double n = 0.013, slope = 0.001;
  double yn = 0.0;
  // Running full, this pipe carries about 0.119 m3/s (0.19635 * 0.125^(2/3) * sqrt(0.001) /
  // 0.013), so all three flows have a depth below the diameter.
  for (double q : {0.005, 0.05, 0.1}) {
    SCOPED_TRACE(q);
    ASSERT_EQ(superlink_norm_calc(1, 0.5, 0.0, n, q, slope, yn), 0);
    ASSERT_GT(yn, 0.0);
    ASSERT_LT(yn, 0.5);
    const pipe_section s = pipe_section_geom(0.5, yn, 0.0, 1);
    EXPECT_NEAR(s.area * std::pow(s.area / s.perimeter, 2.0 / 3.0) * std::sqrt(slope) / n, q, 1e-7);
  }
  // More than the pipe can carry at its best depth: capped at the diameter.
  EXPECT_EQ(superlink_norm_calc(1, 0.5, 0.0, n, 0.5, slope, yn), 0);
  EXPECT_EQ(yn, 0.5);

  // Wide rectangle: w y (w y / (w + 2y))^(2/3) sqrt(S) / n = Q.
  ASSERT_EQ(superlink_norm_calc(3, 1.0, 2.0, n, 0.8, slope, yn), 0);
  EXPECT_NEAR(2.0 * yn * std::pow(2.0 * yn / (2.0 + 2.0 * yn), 2.0 / 3.0) * std::sqrt(slope) / n, 0.8, 1e-7);
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(pipe_geometry_test, FittedSectionHasNoCriticalOrNormalDepth) {
  double y = 7.0;
  std::string out = stdout_of([&] { EXPECT_EQ(superlink_crit_calc(2, 1.0, 1.0, 0.3, y), -1); });
  // rfind from position 0 tests only the start of the output, so text after the message does not
  // matter.
  EXPECT_EQ(out.rfind("arch culverts not yet supported in subroutine superlink_crit_calc() \nprogram terminated\n", 0), 0u);
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(global_error.fatal, 1);
  // Cleared so that the 4000 checked below can only come from the second call.
  global_error.code = 0;
  out = stdout_of([&] { EXPECT_EQ(superlink_norm_calc(2, 1.0, 1.0, 0.013, 0.3, 0.01, y), -1); });
  EXPECT_EQ(out.rfind("arch culverts not yet supported in subroutine superlink_norm_calc() \nprogram terminated\n", 0), 0u);
  EXPECT_EQ(global_error.code, 4000);
}

}  // namespace
