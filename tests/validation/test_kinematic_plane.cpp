#include <gtest/gtest.h>

#include <cmath>

#include "tests/validation/validation_support.h"

namespace {

// The tilted strip: 80 cells of 10 m in a row, slope 0.05, Manning n 0.015,
// 10.8 mm/h (3e-6 m/s) of rain for 90 minutes, no infiltration. Over a plane
// of length L the kinematic wave gives the equilibrium discharge i L W and,
// on the rising limb, q(t) = q_e (t / t_e)^(5/3) with the time to
// equilibrium t_e = (L n / (sqrt(S) i^(2/3)))^(3/5).
constexpr double rain = 3e-6;  // m/s
constexpr double length = 800.0;
constexpr double width = 10.0;
constexpr double slope = 0.05;
constexpr double manning = 0.015;

double equilibrium() { return rain * length * width; }
double time_to_equilibrium() {
  return std::pow(length * manning / (std::sqrt(slope) * std::pow(rain, 2.0 / 3.0)), 0.6);
}

class KinematicPlane : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    ASSERT_EQ(validation::generate(folder_->path(), "plane", "--threads 1"), 0);
    ASSERT_EQ(validation::run_model(folder_->path(), "plane.prj"), 0) << read_file(folder_->file("console.txt"));
    series_ = validation::read_series(folder_->file("plane.hyd"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static double at(double minutes) { return validation::value_at(series_, minutes); }
  static inline temp_dir* folder_ = nullptr;
  static inline std::vector<std::pair<double, double>> series_;
};

TEST_F(KinematicPlane, HoldsTheEquilibriumPlateauBeforeTheRainStops) {
  ASSERT_GE(series_.size(), 151u);  // one line a minute, 0 to 150
  // From twice the time to equilibrium (59 min) to the end of the rain.
  for (int minute = 60; minute <= 90; ++minute)
    EXPECT_NEAR(at(minute) / equilibrium(), 1.0, 0.005) << "minute " << minute;
}

TEST_F(KinematicPlane, FollowsTheRisingLimb) {
  const double te = time_to_equilibrium();
  ASSERT_NEAR(std::pow(1200.0 / te, 5.0 / 3.0), 0.5252, 1e-4);
  EXPECT_NEAR(at(20.0) / equilibrium(), 0.5252, 0.05 * 0.5252);
  // Away from the corner at t_e (29.4 min), where the numerical wave front
  // is smoothed over a few cells.
  for (int minute = 2; minute <= 26; ++minute) {
    const double expected = equilibrium() * std::pow(minute * 60.0 / te, 5.0 / 3.0);
    EXPECT_NEAR(at(minute), expected, 0.05 * expected) << "minute " << minute;
  }
}

// After the rain stops at t_r (the plane at equilibrium), the outlet
// discharge q per unit width solves L - q / i = m alpha^(1/m) q^((m-1)/m)
// (t - t_r) with alpha = sqrt(S) / n and m = 5/3: the characteristic that
// leaves x = q / i at t_r carries its depth to the outlet.
double recession(double seconds_after) {
  const double m = 5.0 / 3.0;
  const double alpha = std::sqrt(slope) / manning;
  double lo = 0.0;
  double hi = rain * length;
  for (int pass = 0; pass < 200; ++pass) {
    const double q = 0.5 * (lo + hi);
    const double f = length - q / rain - m * std::pow(alpha, 1.0 / m) * std::pow(q, (m - 1.0) / m) * seconds_after;
    (f > 0.0 ? lo : hi) = q;
  }
  return 0.5 * (lo + hi) * width;
}

TEST_F(KinematicPlane, FollowsTheRecession) {
  for (int minute = 91; minute <= 150; ++minute) {
    const double expected = recession((minute - 90) * 60.0);
    EXPECT_NEAR(at(minute), expected, 0.05 * expected) << "minute " << minute;
  }
}

}  // namespace
