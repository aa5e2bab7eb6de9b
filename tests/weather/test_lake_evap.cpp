// Hourly evaporation from the channel lakes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "input/grid_map.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "weather/lake_evap.h"

namespace {

// A square kilometre at 20 C, 50 per cent and 2 m/s loses
// 1.69e-4 x 172.8 km/day x 0.5 x e_s / 24 x 10,000 m3 in the hour.
const double km2_hour = 1.69e-4 * 172.8 * 0.5 * (6.11 * std::exp(17.3 * 20.0 / 257.3)) / 24.0 * 1.0e4;

TEST(LakeEvap, HourlyVolume) {
  EXPECT_NEAR(km2_hour, 142.64, 0.01);
  struct volume_case {
    const char* what;
    double area, temp, rh, wind, expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const volume_case cases[] = {
      {"one square kilometre", 1.0e6, 20.0, 50.0, 2.0, km2_hour},
      // Four times the area loses 4^0.95 times as much.
      {"four square kilometres", 4.0e6, 20.0, 50.0, 2.0, km2_hour * std::pow(4.0, 0.95)},
      {"saturated air", 1.0e6, 20.0, 100.0, 2.0, 0.0},
      {"air above saturation takes nothing", 1.0e6, 20.0, 120.0, 2.0, 0.0},
      {"calm", 1.0e6, 20.0, 50.0, 0.0, 0.0},
      {"humidity not a number", 1.0e6, 20.0, nan, 2.0, 0.0},
  };
  for (const volume_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(lake_evap_volume(c.area, c.temp, c.rh, c.wind), c.expected, 1e-9);
  }
}

// Two lakes of one 1 km cell each: lake 1 holds 2 m of water and loses an
// hour's evaporation, its level falling by it over its square kilometre;
// lake 2 holds 100 m3 and loses all of it. The run total adds both.
TEST(LakeEvap, StepTakesTheHourAndUpdatesTheLakes) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = 1;
  m->cols = m->grid_cols = 2;
  m->grid_size = 1000.0;
  m->num_cells = 2;
  m->mask.assign(mask_elements(1, 2), 0);
  m->mask[mask_index(1, 1, 2)] = 1;
  m->mask[mask_index(1, 2, 2)] = 2;
  m->elev = {0.0, 10.0, 10.0};
  m->ov_depth = {0.0, 0.0, 0.0};
  m->lake_mask = {0, 1, 2};
  m->new_flooded_grid = {0, 0, 0};
  m->lakes_on = 1;
  m->num_lakes = 2;
  m->lake_volume = {0.0, 2.0e6, 100.0, 0.0};
  m->prevlake_volume = m->lake_volume;
  m->lake_elev = {0.0, 12.0, 10.0001, 0.0};
  m->lake_area = {0.0, 1.0e6, 1.0e6, 0.0};
  m->lake_in_dv = m->lake_out_dv = {0.0, 0.0, 0.0, 0.0};
  m->lake_cells = {0, 1, 1, 0};
  m->numpts = {0, 1, 1, 0};
  m->yes_static_lake = m->yes_defined_curve_lake = m->numrate = {0, 0, 0, 0};
  m->lake_search = {{}, {{1, 1}}, {{1, 2}}, {}};
  m->air_temp = 20.0;
  m->hmet_rh = 50.0;
  m->hmet_wind = 2.0;
  m->cumulative_lake_evap = 5.0;  // earlier hours
  stdout_of([&] { lake_evap_step(*m); });
  EXPECT_NEAR(m->lake_volume[1], 2.0e6 - km2_hour, 1e-6);
  EXPECT_NEAR(m->lake_elev[1], 12.0 - km2_hour / 1.0e6, 1e-9);
  EXPECT_DOUBLE_EQ(m->lake_volume[2], 0.0);
  EXPECT_NEAR(m->cumulative_lake_evap, 5.0 + km2_hour + 100.0, 1e-6);
}

}  // namespace
