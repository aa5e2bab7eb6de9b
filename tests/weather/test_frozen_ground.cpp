// The frozen-ground index: its hourly growth under a cold day, damped by
// snow, its decay, the lake cells it skips and the snow that holds it
// frozen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "run/model.h"
#include "weather/frozen_ground.h"

namespace {

// n cells at elevation 0, no snow, index 0, and a weather history whose 24
// hours of both gages hold 0.
std::unique_ptr<model> frozen_model(int n) {
  auto m = std::make_unique<model>();
  m->num_cells = n;
  const auto cells = static_cast<std::size_t>(n) + 1;
  m->frozen_ground_index.assign(cells, 0.0);
  m->swe.assign(cells, 0.0);
  m->elev.assign(cells, 0.0);
  m->hmet_temp_history.set_row_len(24);
  m->hmet_temp_history.push_row(nullptr);
  m->hmet_temp_history.push_row(nullptr);
  return m;
}

// The first `hours` of history row r hold t.
void set_history(model& m, int r, double t, int hours = 24) {
  for (int h = 1; h <= hours; ++h) m.hmet_temp_history[r][h] = t;
}

TEST(FrozenGround, HourlyIndexFromTheDailyMean) {
  struct hour_case {
    const char* what;
    double index;
    double temp;       // the gage's hourly temperatures, C
    int hours;         // hours of the history filled, the rest 0
    double swe;        // m of water
    int no_infiltrate; // SNOW_NO_INFILTRATE
    double expected;
  };
  const hour_case cases[] = {
      {"cold day, no snow", 100.0, -12.0, 24, 0.0, 0, 100.375},
      {"cold day under 10 cm of snow water", 100.0, -12.0, 24, 0.1, 0, 99.875 + 0.5 * std::exp(-0.32)},
      {"warm day thaws to 0, not below", 0.2, 6.0, 24, 0.0, 0, 0.0},
      {"warm day under snow thaws less", 50.0, 6.0, 24, 0.1, 0, 50.0 * 0.99875 - 0.25 * std::exp(-2.0)},
      {"unfilled hours count as 0", 100.0, -24.0, 12, 0.0, 0, 100.375},
      {"snow keeps water out: held frozen", 3.0, 6.0, 24, 1e-7, 1, 86.0},
      {"the option without snow changes nothing", 100.0, -12.0, 24, 0.0, 1, 100.375},
  };
  for (const hour_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = frozen_model(1);
    set_history(*m, 1, c.temp, c.hours);
    m->frozen_ground_index[1] = c.index;
    m->swe[1] = c.swe;
    m->snow_no_infiltrate_on = c.no_infiltrate;
    update_frozen_ground(*m);
    EXPECT_NEAR(m->frozen_ground_index[1], c.expected, 1e-9);
  }
}

// Cells of a channel lake and of an overland lake keep their index; the
// land cell beside them freezes.
TEST(FrozenGround, LakeCellsKeepTheirIndex) {
  auto m = frozen_model(3);
  set_history(*m, 1, -12.0);
  m->frozen_ground_index = {0.0, 10.0, 20.0, 30.0};
  m->lakes_on = 1;
  m->lake_mask = {0, 1, 0, 0};
  m->overland_lake_map_on = 1;
  m->oland_lake_new = {0, 0, 2, 0};
  m->snow_no_infiltrate_on = 1;
  m->swe = {0.0, 0.5, 0.5, 0.0};  // snow on the lakes holds nothing frozen
  update_frozen_ground(*m);
  EXPECT_DOUBLE_EQ(m->frozen_ground_index[1], 10.0);
  EXPECT_DOUBLE_EQ(m->frozen_ground_index[2], 20.0);
  EXPECT_NEAR(m->frozen_ground_index[3], 30.0 * 0.99875 + 0.5, 1e-12);
}

// Per-cell daily means: the lapse rate over the cell's height above the
// gage whose temperatures the history holds, and the ASCII grid's own
// value (the gage's mean where the grid has none).
TEST(FrozenGround, CellTemperatures) {
  // Two gages: 0 C at the station (1000 m), -6.5 C at the upper gage
  // (2000 m): -6.5 C per km; a cell at 1500 m has -3.25 C.
  {
    auto m = frozen_model(2);
    m->orogvar_hmet = 1;
    m->hmet_orog_gages = 1;
    m->orog_station_elev = 1000.0;
    m->orog_upper_gage_elev = 2000.0;
    set_history(*m, 2, -6.5);
    m->elev = {0.0, 1500.0, 1000.0};
    update_frozen_ground(*m);
    EXPECT_NEAR(m->frozen_ground_index[1], 3.25 / 24.0, 1e-12);
    EXPECT_DOUBLE_EQ(m->frozen_ground_index[2], 0.0);
  }
  // One gage at 500 m (HMET_ELEV_GAGE) with the set rate of -5 C per km:
  // a cell at 1500 m is 5 C colder than the gage's 0 C.
  {
    auto m = frozen_model(1);
    m->orogvar_hmet = 1;
    m->orog_gage_elev = 500.0;
    m->orog_lapse_rate = -5.0;
    m->elev[1] = 1500.0;
    update_frozen_ground(*m);
    EXPECT_NEAR(m->frozen_ground_index[1], 5.0 / 24.0, 1e-12);
  }
  // The ASCII grid: cell 1 at -24 C, cell 2 missing (the gage's -12 C).
  {
    auto m = frozen_model(2);
    m->hmet_ascii = 1;
    set_history(*m, 1, -12.0);
    for (checked_array<double>& g : m->hmet_grids) grow_ptr_array(g, 2);
    m->hmet_grids[hmet_temperature_grid][1] = -24.0;
    m->hmet_grids[hmet_temperature_grid][2] = -9999.0;
    update_frozen_ground(*m);
    EXPECT_NEAR(m->frozen_ground_index[1], 1.0, 1e-12);
    EXPECT_NEAR(m->frozen_ground_index[2], 0.5, 1e-12);
  }
}

}  // namespace
