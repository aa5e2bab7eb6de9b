// The layered snowpack: new snow, the density cap, the front threshold and
// the kinematic-wave law of the wetting fronts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "weather/snowpack.h"

namespace {

// A record as the set-up leaves it: exponent 3, pore fraction 0.67.
std::array<double, snowpack_values + 1> fresh_record() {
  std::array<double, snowpack_values + 1> r{};
  r[sp_exponent] = 3.0;
  r[sp_pore_fraction] = 0.67;
  return r;
}

snowpack_hour hour_of(double temp, double rain) {
  snowpack_hour h;
  h.air_temp = temp;
  h.rain = rain;
  return h;
}

}  // namespace

TEST(Snowpack, RainBelowFreezingFallsAsNewSnowOnAFreshRecord) {
  auto r = fresh_record();
  std::vector<snow_front> fronts;
  snow_pack_model(hour_of(-1.0, 0.1), r.data(), fronts);
  EXPECT_DOUBLE_EQ(r[sp_depth], 12.5 * 0.1);
  EXPECT_DOUBLE_EQ(r[sp_density], 0.08);
  EXPECT_DOUBLE_EQ(r[sp_water_equivalent], 0.1);
  EXPECT_EQ(r[sp_holds_state], 1.0);
  EXPECT_EQ(r[sp_exponent], 3.0);
  EXPECT_DOUBLE_EQ(r[sp_pore_fraction], 0.92);
  EXPECT_EQ(r[sp_clock], 3600.0);
  // More snow on the pack: 12.5 times its water again on top of the compacted depth.
  auto dry = r;
  std::vector<snow_front> dry_fronts = fronts;
  snow_pack_model(hour_of(-1.0, 0.2), r.data(), fronts);
  snow_pack_model(hour_of(-1.0, 0.0), dry.data(), dry_fronts);
  EXPECT_NEAR(r[sp_depth] - dry[sp_depth], 12.5 * 0.2, 1e-12);
  EXPECT_LT(r[sp_density], dry[sp_density]);
}

TEST(Snowpack, CompactionHoldsTheDensityAt055) {
  auto r = fresh_record();
  r[sp_holds_state] = 1.0;
  r[sp_depth] = r[sp_previous_depth] = 10.0;
  r[sp_density] = 0.5;
  r[sp_water_equivalent] = 10.0;  // would make 1 g/cm3
  r[sp_liquid_fraction] = 0.03;
  std::vector<snow_front> fronts;
  snow_pack_model(hour_of(0.0, 0.0), r.data(), fronts);
  EXPECT_DOUBLE_EQ(r[sp_density], 0.55);
  EXPECT_DOUBLE_EQ(r[sp_liquid_fraction], 0.07);
  EXPECT_NEAR(r[sp_water_equivalent], 0.55 * r[sp_depth] / 0.93, 1e-12);
  EXPECT_NEAR(r[sp_pore_fraction], 0.45 * 0.93, 1e-12);
}

TEST(Snowpack, InputOfExactly1e4OpensNoFront) {
  struct row {
    double input;
    double released;
  };
  for (const row& c : {row{1e-4, 0.0}, row{2e-4, 2e-4}}) {
    auto r = fresh_record();
    std::vector<snow_front> fronts;
    // At 0 C on an empty pack the water input is the rain; a front opened
    // without depth arrives at once.
    snow_pack_model(hour_of(0.0, c.input), r.data(), fronts);
    EXPECT_DOUBLE_EQ(r[sp_released], c.released) << c.input;
    EXPECT_EQ(r[sp_front_count], 0.0);
  }
}

TEST(Snowpack, BadSubStepModeIsReported) {
  auto r = fresh_record();
  testing::internal::CaptureStdout();
  snow_pack_densify(7, 0.0, 0.0, 3600.0, r.data());
  snow_pack_heat_content(9, 0.0, hour_of(0.0, 0.0), 0.0, 0.0, r.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error_code = 1\nerror_code = 1\n");
}

// A pulse V into a pack of depth D reaches the bottom after
// tau_a = (D / c)^n ((n - 1) / V)^(n - 1); after that the water still above
// the bottom is (n - 1) (D / c)^(n/(n-1)) tau^(-1/(n-1)).
TEST(Snowpack, FrontFollowsTheKinematicWaveLaw) {
  auto r = fresh_record();
  std::vector<snow_front> fronts;
  snowpack_hour h = hour_of(0.0, 1.0);
  h.fixed_depth = 200.0;  // no compaction: the law's coefficient stays put
  snow_pack_model(h, r.data(), fronts);
  ASSERT_EQ(fronts.size(), 2u);
  const double n = 3.0;
  const double c = std::pow(54700.0, 1.0 / n) * n * r[sp_front_coefficient];
  const snow_front f = fronts[1];
  const double s0 = -f.start;
  EXPECT_EQ(s0, 3600.0);
  EXPECT_EQ(f.flux, 200.0);
  const double tau_a = std::pow(200.0 / c, n) * std::pow((n - 1.0) / 1.0, n - 1.0);
  ASSERT_GT(tau_a, 4 * 3600.0);  // several dry hours first
  EXPECT_NEAR(f.arrival - s0, tau_a, 0.015 * tau_a);

  h.rain = 0.0;
  double released = 0.0;
  for (int hour = 2; hour <= 40; ++hour) {
    snow_pack_model(h, r.data(), fronts);
    released += r[sp_released];
    const double end = r[sp_clock] + 3600.0;
    const double held = fronts.size() > 1 ? fronts[1].volume : 0.0;
    ASSERT_NEAR(released + held, 1.0, 1e-12) << hour;
    if (end < f.arrival) {
      EXPECT_EQ(released, 0.0) << hour;
    } else {
      const double law = (n - 1.0) * std::pow(200.0 / c, n / (n - 1.0)) * std::pow(end - s0, -1.0 / (n - 1.0));
      EXPECT_NEAR(held, law, 1e-12) << hour;
    }
  }
  EXPECT_GT(released, 0.5);
}

// Fronts of several rain hours merge as later, larger ones overtake; no
// water is made or lost: rain = released + held in fronts + liquid held.
TEST(Snowpack, FrontsMergeWithoutLosingWater) {
  auto r = fresh_record();
  std::vector<snow_front> fronts;
  snowpack_hour h = hour_of(0.0, 0.0);
  h.fixed_depth = 200.0;
  const double rains[] = {1.0, 2.0, 0.3, 4.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0};
  double rain = 0.0;
  double released = 0.0;
  std::size_t most_fronts = 0;
  for (int hour = 0; hour < 60; ++hour) {
    h.rain = hour < 10 ? rains[hour] : 0.0;
    rain += h.rain;
    snow_pack_model(h, r.data(), fronts);
    released += r[sp_released];
    double held = 0.0;
    for (std::size_t i = 1; i < fronts.size(); ++i) held += fronts[i].volume;
    most_fronts = std::max(most_fronts, fronts.size() - 1);
    ASSERT_NEAR(released + held + r[sp_liquid], rain, 1e-12) << hour;
    ASSERT_EQ(r[sp_front_count], static_cast<double>(fronts.size() - 1));
  }
  EXPECT_GE(most_fronts, 1u);
  EXPECT_GT(released, 5.0);
}
