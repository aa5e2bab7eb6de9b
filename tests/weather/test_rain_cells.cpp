// Rain on the cells: volumes and depths, lakes, held boundary cells, blocked
// cells, snow, canopy interception and the rain-step bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/stdout_capture.h"
#include "tests/weather/weather_test_support.h"
#include "weather/rain_cells.h"
#include "weather/weather_steps.h"

namespace {

class RainCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_errors();
    m = tiny_model(1, 4, 30.0);
    m->precip_state = 1;
    set_step(60.0);
  }
  void TearDown() override { clear_errors(); }

  // The overland interval is due now and lasted `seconds`. The step length
  // comes from Julian dates, so it is exact only to about 1e-7 relative.
  void set_step(double seconds) {
    m->current_time = 2452000.5;
    m->ov_next_time = m->current_time;
    m->ov_last_time = m->current_time - seconds / 86400.0;
  }
  void rain(double rate) {
    for (int i = 1; i <= m->num_cells; ++i) m->rain_rate[static_cast<std::size_t>(i)] = rate;
  }
  // Uniform rain of `intensity` mm/h for `periods` applications, on a model
  // step of 60 s.
  void uniform_rain(double intensity, int periods) {
    m->uniform_rain_on = 1;
    m->rain_intensity = intensity;
    m->num_periods = periods;
    m->uniform_rain_steps = 1;
    m->dt = 60.0;
    m->dt_days = 60.0 / 86400.0;
  }
  // Model step k of a run from 2452000.5, its overland interval due now.
  void at_step(int k) {
    m->step_count = k;
    m->current_time = 2452000.5 + k * m->dt_days;
    m->ov_next_time = m->current_time;
    m->ov_last_time = m->current_time - m->dt_days;
  }

  std::unique_ptr<model> m;
};

TEST_F(RainCellsTest, RainVolumeIsIntensityTimesAreaTimesTime) {
  rain(10.0);
  apply_rainfall(*m);
  ASSERT_EQ(global_error.fatal, 0);
  // 10 mm/h on 900 m2 for 60 s: 0.15 m3 and 1/6000 m per cell.
  EXPECT_NEAR(m->rain_volume, 4 * 0.15, 1e-6);
  EXPECT_NEAR(m->rain_volume_all, 4 * 0.15, 1e-6);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(m->ov_depth[static_cast<std::size_t>(i)], 1.0 / 6000.0, 1e-10);
  EXPECT_DOUBLE_EQ(m->rain_rate_sum, 40.0);
  EXPECT_EQ(m->rain_step_count, 1);

  // Not due: nothing happens.
  m->ov_next_time = m->current_time + 1.0;
  apply_rainfall(*m);
  EXPECT_EQ(m->rain_step_count, 1);
  EXPECT_NEAR(m->ov_depth[1], 1.0 / 6000.0, 1e-10);
}

TEST_F(RainCellsTest, LakeBoundaryBlockedAndSnowCellsTakeTheirShare) {
  rain(10.0);
  const double d = 1.0 / 6000.0;  // the step's depth
  // Cell 1 lies in channel lake 2, cell 2 is a held boundary of type 3,
  // cell 3 is blocked by a quarter (its whole rain stands on the open three
  // quarters), cell 4 fully (its depth is over the whole cell).
  m->lakes_on = 1;
  m->lake_mask = {0, 2, 0, 0, 0};
  m->lake_volume.assign(3, 0.0);
  m->ov_boundary_on = 1;
  m->boundary_type = {0, 0, 3, 0, 0};
  m->ov_depth[2] = 0.5;
  m->ovr_flow_block_on = 1;
  m->ovr_block_frac = {0, 0, 0, 0.25, 1.0};
  m->interception_on = 1;  // a lake cell's rain passes the canopy whole
  m->icep_storage.assign(5, 0.0);
  m->icep_coeff.assign(5, 0.0);
  apply_rainfall(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_NEAR(m->lake_volume[2], 0.15, 1e-6);
  EXPECT_NEAR(m->lake_in_total, 0.15, 1e-6);
  EXPECT_NEAR(m->rain_volume_total, 0.15, 1e-6);
  EXPECT_DOUBLE_EQ(m->ov_depth[1], 0.0);
  EXPECT_NEAR(m->rain_volume, 3 * 0.15, 1e-6);  // lake rain is not event land rain
  EXPECT_NEAR(m->rain_volume_all, 4 * 0.15, 1e-6);
  EXPECT_DOUBLE_EQ(m->ov_depth[2], 0.5);
  EXPECT_NEAR(m->bdy_added_vol, 900.0 * d, 1e-6);
  EXPECT_NEAR(m->ov_depth[3], d / 0.75, 1e-10);
  EXPECT_NEAR(m->ov_depth[4], d, 1e-10);

  // Long-term run at exactly the snow base temperature: snow, scaled.
  m->long_term = 1;
  m->ovr_flow_block_on = 0;
  m->snow_temp_base = 0.5;
  m->air_temp = 0.5;
  m->swe.assign(5, 0.0);
  m->snow_precip_factor.assign(5, 2.0);
  apply_rainfall(*m);
  EXPECT_EQ(m->snowfall_flag, 1);
  EXPECT_NEAR(m->swe[3], 2.0 * d, 1e-10);
  EXPECT_NEAR(m->ov_depth[3], d / 0.75, 1e-10);  // unchanged by the snow
  m->air_temp = 0.6;
  apply_rainfall(*m);
  EXPECT_NEAR(m->ov_depth[3], d / 0.75 + d, 1e-10);
}

// Rain on an overland-lake cell goes to its lake only, once: the cell's
// depth is the lake's, and the lake update books the lake's gain.
TEST_F(RainCellsTest, OverlandLakeCellsGiveTheirRainToTheLakeOnce) {
  rain(10.0);
  m->overland_lake_map_on = 1;
  m->oland_lake_new = {0, 1, 1, 0, 0};
  m->oland_lakes.assign(2, lake_record{});
  m->oland_lakes[1].inflow_volume = 99.0;  // the last step's inflow is cleared first
  apply_rainfall(*m);
  EXPECT_NEAR(m->oland_lakes[1].inflow_volume, 0.3, 1e-6);
  EXPECT_EQ(m->olake_gain_volume, 0.0);
  EXPECT_EQ(m->olake_update_on, 1);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_NEAR(m->ov_depth[3], 1.0 / 6000.0, 1e-10);
  EXPECT_NEAR(m->rain_volume_all, 0.6, 1e-6);  // all four cells' rain entered the watershed
}

// The canopy's free storage fills before rain reaches the ground; of the
// rest the coefficient's share is caught. Water is conserved.
TEST_F(RainCellsTest, InterceptionFillsTheCanopyBeforeRainReachesTheGround) {
  m->interception_on = 1;
  m->icep_storage.assign(5, 2.0);
  m->icep_coeff.assign(5, 0.1);
  set_step(3600.0);
  rain(1.0);  // 1 mm in the step, 2 mm of room: all caught
  apply_rainfall(*m);
  EXPECT_DOUBLE_EQ(m->ri_eff[1], 0.0);
  EXPECT_NEAR(m->icep_dep[1], 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(m->ov_depth[1], 0.0);
  EXPECT_EQ(m->rain_step_count, 0);  // nothing reached the ground
  rain(2.0);  // 1 mm of room left: it fills, 0.1 of the remaining 1 mm is caught
  apply_rainfall(*m);
  EXPECT_NEAR(m->icep_dep[1], 2.1, 1e-6);
  EXPECT_NEAR(m->ri_eff[1], 0.9, 1e-6);
  EXPECT_NEAR(m->ov_depth[1], 0.0009, 1e-10);
  EXPECT_EQ(m->rain_step_count, 1);
  // Caught plus reached = fallen, on every cell (3 mm of 1 h each).
  EXPECT_NEAR(m->interception_volume + m->rain_volume, 4 * 900.0 * 0.003, 1e-6);
  // The watershed's rain is what fell, the canopy's catch with it: the
  // balances take the catch out once, as interception.
  EXPECT_NEAR(m->rain_volume_all, 4 * 900.0 * 0.003, 1e-6);
  // A full canopy passes (1 - coefficient) of the rain.
  rain(10.0);
  apply_rainfall(*m);
  EXPECT_NEAR(m->ri_eff[2], 9.0, 1e-6);
  EXPECT_NEAR(m->icep_dep[2], 3.1, 1e-6);
  // 3 mm in an hour on an empty canopy of 2 mm with coefficient 0.1: 2 mm
  // fill it, 0.1 of the other 1 mm is caught and 0.9 mm reach the ground.
  {
    const std::vector<double> storage = {0, 2.0};
    const std::vector<double> coeff = {0, 0.1};
    const std::vector<double> rate = {0, 3.0};
    std::vector<double> eff(2, 0.0);
    std::vector<double> held(2, 0.0);
    double caught = 0.0;
    canopy_interception(1, 3600.0, storage, coeff, rate, eff, held, caught, 10.0, 7, 0, 40.0, 0, {}, 0, 0, 0, 0);
    EXPECT_NEAR(held[1], 2.1, 1e-12);
    EXPECT_NEAR(eff[1], 0.9, 1e-12);
    EXPECT_NEAR(caught, 2.1 * 100.0 / 1000.0, 1e-12);
  }
  // A negative rate gives no effective rain.
  rain(-1.0);
  std::vector<double> eff(5, 7.0);
  double volume = 0.0;
  canopy_interception(4, 60.0, m->icep_storage, m->icep_coeff, m->rain_rate, eff, m->icep_dep, volume, 30.0, 7, 0,
                      40.0, 0, m->lake_mask, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(eff[1], 0.0);
  EXPECT_DOUBLE_EQ(volume, 0.0);
}

TEST_F(RainCellsTest, SeasonalDivisorsFollowTheMonthAndLatitude) {
  struct season_case {
    int month;
    double latitude;
    int spring, fall, summer_start, summer_end;
    double divisor;
  };
  const season_case cases[] = {
      {7, 40.0, 0, 0, 0, 0, 1.0}, {1, 40.0, 0, 0, 0, 0, 4.0},  {4, 40.0, 0, 0, 0, 0, 4.0},
      {4, 30.0, 0, 0, 0, 0, 2.5}, {5, 40.0, 0, 0, 0, 0, 3.0},  {6, 36.9, 0, 0, 0, 0, 1.0},
      {10, 30.0, 0, 0, 0, 0, 2.5}, {4, 40.0, 3, 11, 6, 8, 3.0}, {5, 40.0, 3, 11, 6, 8, 2.0},
      {3, 40.0, 3, 11, 6, 8, 4.0}, {7, 40.0, 3, 11, 6, 8, 1.0}, {9, 40.0, 3, 11, 6, 8, 2.0},
      {11, 40.0, 3, 11, 6, 8, 4.0},
  };
  for (const season_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "month " << c.month << " latitude " << c.latitude << " spring " << c.spring);
    EXPECT_NEAR(seasonal_divisor(c.month, 1, c.latitude, c.spring, c.fall, c.summer_start, c.summer_end), c.divisor,
                1e-6);
  }
  EXPECT_DOUBLE_EQ(seasonal_divisor(1, 0, 40.0, 0, 0, 0, 0), 1.0);
  // In January the canopy holds a quarter of its storage.
  m->interception_on = 1;
  m->seasonal_rs = 1;
  m->latitude = 45.0;
  m->current_date[1] = 1;
  m->icep_storage.assign(5, 4.0);
  set_step(3600.0);
  rain(5.0);
  apply_rainfall(*m);
  EXPECT_NEAR(m->icep_dep[1], 1.0, 1e-6);
  EXPECT_NEAR(m->ri_eff[1], 4.0, 1e-6);
}

TEST_F(RainCellsTest, EveryApplicationAfterTheFirstRainIsARainStep) {
  m->first_rain_pending = 1;
  m->elapsed_minutes = 30.0;
  apply_rainfall(*m);  // dry
  EXPECT_EQ(m->rain_step_count, 0);
  EXPECT_EQ(m->first_rain_pending, 1);
  rain(1.0);
  m->elapsed_minutes = 31.0;
  apply_rainfall(*m);
  EXPECT_EQ(m->first_rain_pending, 0);
  EXPECT_DOUBLE_EQ(m->first_rain_time, 31.0);
  rain(0.0);
  apply_rainfall(*m);
  EXPECT_EQ(m->rain_step_count, 2);

  // The event's start resets the accumulators and the canopy.
  m->icep_dep[2] = 1.0;
  reset_event_rain(*m);
  EXPECT_EQ(m->rain_step_count, 0);
  EXPECT_DOUBLE_EQ(m->rain_rate_sum, 0.0);
  EXPECT_EQ(m->first_rain_pending, 1);
  EXPECT_EQ(m->precip_period, 1);
  EXPECT_DOUBLE_EQ(m->icep_dep[2], 0.0);
}

TEST_F(RainCellsTest, UniformRainPutsItsWholeVolumeOnTheWatershed) {
  // 12 mm/h for three overland intervals of 60 s on four 30 m cells.
  uniform_rain(12.0, 3);
  for (int k = 0; k < 6; ++k) {
    at_step(k);
    update_rain_rates(*m);
    apply_rainfall(*m);
  }
  EXPECT_EQ(m->precip_state, 3);
  EXPECT_NEAR(m->rain_volume, 12.0 / 3600000.0 * 4 * 900.0 * 180.0, 1e-6);
  EXPECT_NEAR(m->ov_depth[4], 12.0 / 3600000.0 * 180.0, 1e-6);
}

// One 30 m cell under 10 mm/h of uniform rain for five overland intervals
// of 60 s: 0.15 m3 per interval. With a canopy, what reached the cell plus
// what the canopy holds is the rain that fell, over the whole event.
TEST_F(RainCellsTest, OneCellUniformRainBooksEveryStepsVolume) {
  for (int canopy = 0; canopy <= 1; ++canopy) {
    SCOPED_TRACE(canopy ? "with interception" : "without interception");
    clear_errors();
    m = tiny_model(1, 1, 30.0);
    m->precip_state = 1;
    uniform_rain(10.0, 5);
    m->interception_on = canopy;
    m->icep_storage.assign(2, 0.25);  // mm: fills during the second interval
    m->icep_coeff.assign(2, 0.1);
    double booked = 0.0;
    for (int k = 0; k < 8; ++k) {
      at_step(k);
      update_rain_rates(*m);
      const double before = m->rain_volume + m->interception_volume;
      apply_rainfall(*m);
      ASSERT_EQ(global_error.fatal, 0);
      const double step = m->rain_volume + m->interception_volume - before;
      if (k < 5) {
        EXPECT_NEAR(step, 0.15, 1e-6) << k;
      } else {
        EXPECT_DOUBLE_EQ(step, 0.0) << k;
      }
      booked += step;
    }
    EXPECT_EQ(m->precip_state, 3);
    EXPECT_NEAR(booked, 0.75, 1e-6);
    EXPECT_NEAR(m->rain_volume, m->ov_depth[1] * 900.0, 1e-12);
    EXPECT_NEAR(m->interception_volume, m->icep_dep[1] * 900.0 / 1000.0, 1e-12);
    if (canopy) {
      // 0.25 mm fill the canopy; 0.1 of the other 0.5833 mm is caught too.
      EXPECT_NEAR(m->icep_dep[1], 0.25 + 0.1 * (5.0 / 6.0 - 0.25), 1e-6);
    } else {
      EXPECT_NEAR(m->ov_depth[1], 5.0 / 6000.0, 1e-9);
    }
  }
}

TEST_F(RainCellsTest, BadDepthsAndMissingArraysStopTheStep) {
  rain(-10.0);
  std::string out = stdout_of([&] { apply_rainfall(*m); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(out.find("A negative depth has been detected for overland cell 1 after applying rainfall, check your "
                     "rainfall input for negative values\n"),
            0u)
      << out;
  EXPECT_DOUBLE_EQ(m->ov_depth[2], 0.0);  // the other cells are left alone

  clear_errors();
  m->interception_on = 1;
  m->ri_eff.clear();
  out = stdout_of([&] { apply_rainfall(*m); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("not allocated"), std::string::npos);
}

// 3,000 cells of 30 m (three blocks of the rain step) under a rate that
// differs from cell to cell, with a canopy, channel-lake, overland-lake,
// held boundary, blocked and snow cells spread over the blocks and a
// temperature grid. Cell 2999 is in an overland lake and cell 3000 in a
// channel lake, so the last cell that takes rain as a depth is 2998; cell
// 3000 is cold and the snow model is the energy balance, so the step leaves
// the snow to the snow step.
std::unique_ptr<model> mixed_rain_model() {
  auto m = tiny_model(50, 60, 30.0);
  const int n = m->num_cells;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  m->precip_state = 1;
  m->current_time = 2452000.5;
  m->ov_next_time = m->current_time;
  m->ov_last_time = m->current_time - 60.0 / 86400.0;
  m->interception_on = 1;
  m->lakes_on = 1;
  m->chan_con_trans = 1;
  m->lake_mask.assign(size, 0);
  m->lake_volume.assign(3, 0.0);
  m->lake_precip_volume.assign(3, 0.0);
  m->overland_lake_map_on = 1;
  m->oland_lake_new.assign(size, 0);
  m->oland_lakes.assign(2, lake_record{});
  m->ov_boundary_on = 1;
  m->boundary_type.assign(size, 0);
  m->ovr_flow_block_on = 1;
  m->ovr_block_frac.assign(size, 0.0);
  m->long_term = 1;
  m->eb_snow = 1;
  m->snow_temp_base = 0.0;
  m->air_temp = 4.0;
  m->swe.assign(size, 0.0);
  m->snow_precip_factor.assign(size, 1.2);
  m->hmet_ascii = 1;
  checked_array<double>& temps = m->hmet_grids[hmet_temperature_grid];
  temps.grow_fill(n, 5.0);
  const int held_types[] = {2, 3, 9};
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    m->rain_rate[k] = 0.5 + (i % 23) * 0.731;
    m->icep_storage[k] = (i % 5) * 0.002;
    m->icep_coeff[k] = 0.1 * (i % 3);
    m->ov_depth[k] = 0.001 * (i % 7);
    m->ov_work[k] = 1.0;
    if (i % 97 == 0 || i == n) m->lake_mask[k] = 1 + i % 2;
    if (i % 89 == 1 || i == n - 1) m->oland_lake_new[k] = 1;
    if (i % 61 == 3) m->boundary_type[k] = held_types[(i / 61) % 3];
    if (i % 13 == 0) m->ovr_block_frac[k] = i % 2 == 0 ? 0.25 : 1.0;
    if (i % 11 == 0) temps[i] = -3.0;
    if (i % 11 == 5) temps[i] = hmet_missing_value;  // the air temperature
  }
  temps[n] = -1.0;
  // Totals of the steps before.
  m->rain_volume = 2.0;
  m->rain_volume_all = 3.0;
  m->lake_in_total = 0.5;
  m->interception_volume = 0.25;
  return m;
}

// Every cell's state and every total come out the same at any number of
// threads, and the totals are the rain that fell: rate x area x step summed
// over the cells each one covers.
TEST(RainCellsBlocksTest, TheStepIsTheSameAtAnyThreadCountAndBooksTheRainThatFell) {
  clear_errors();
  thread_count_guard guard;
  std::unique_ptr<model> first;
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    auto m = mixed_rain_model();
    apply_rainfall(*m);
    ASSERT_EQ(global_error.fatal, 0);
    if (!first) {
      first = std::move(m);
      continue;
    }
    EXPECT_TRUE(m->ov_depth == first->ov_depth);
    EXPECT_TRUE(m->ov_work == first->ov_work);
    EXPECT_TRUE(m->swe == first->swe);
    EXPECT_TRUE(m->ri_eff == first->ri_eff);
    EXPECT_TRUE(m->icep_dep == first->icep_dep);
    EXPECT_TRUE(m->lake_volume == first->lake_volume);
    EXPECT_TRUE(m->lake_precip_volume == first->lake_precip_volume);
    EXPECT_EQ(m->oland_lakes[1].inflow_volume, first->oland_lakes[1].inflow_volume);
    const double model::*const totals[] = {&model::rain_volume,     &model::rain_volume_all,  &model::rain_rate_sum,
                                           &model::bdy_added_vol,   &model::lake_in_total,    &model::rain_volume_run,
                                           &model::rain_volume_total, &model::interception_volume,
                                           &model::rain_step_depth};
    for (const double model::*total : totals) EXPECT_EQ((*m).*total, (*first).*total);
  }

  const model& m = *first;
  const int n = m.num_cells;
  const double dt = (m.current_time - m.ov_last_time) * 86400.0;
  const double to_volume = 900.0 * dt / 3600000.0;  // mm/h on a cell -> m3
  double fallen = 0.0;
  double on_lakes = 0.0;
  double on_land = 0.0;
  double on_overland_lakes = 0.0;
  double on_held = 0.0;
  double rates = 0.0;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    fallen += m.rain_rate[k] * to_volume;
    if (m.lake_mask[k] > 0) {
      on_lakes += m.rain_rate[k] * to_volume;
      continue;
    }
    on_land += m.ri_eff[k] * to_volume;
    rates += m.ri_eff[k];
    if (m.oland_lake_new[k] > 0) {
      on_overland_lakes += m.ri_eff[k] * to_volume;
    } else if (m.boundary_type[k] != 0) {
      on_held += m.ri_eff[k] * to_volume;
    }
  }
  const double tolerance = 1e-12 * fallen;
  EXPECT_NEAR(m.rain_volume_all - 3.0, fallen, tolerance);
  EXPECT_NEAR(m.lake_in_total - 0.5, on_lakes, tolerance);
  EXPECT_NEAR(m.rain_volume_run, on_lakes, tolerance);
  EXPECT_NEAR(m.rain_volume_total, on_lakes, tolerance);
  EXPECT_NEAR(m.lake_volume[1] + m.lake_volume[2], on_lakes, tolerance);
  EXPECT_NEAR(m.lake_precip_volume[1] + m.lake_precip_volume[2], on_lakes, tolerance);
  EXPECT_NEAR(m.rain_volume - 2.0, on_land, tolerance);
  EXPECT_NEAR(m.oland_lakes[1].inflow_volume, on_overland_lakes, tolerance);
  EXPECT_EQ(m.olake_update_on, 1);
  EXPECT_NEAR(m.bdy_added_vol, on_held, tolerance);
  EXPECT_NEAR(m.rain_rate_sum, rates, 1e-12 * rates);
  EXPECT_GT(on_held, 0.0);
  EXPECT_DOUBLE_EQ(m.rain_step_depth, dt * m.ri_eff[2998] / 3600000.0);
  // The cold cells took snow, and the step left it to the snow step.
  EXPECT_EQ(m.snowfall_flag, 1);
  EXPECT_DOUBLE_EQ(m.swe[11], 1.2 * dt * m.ri_eff[11] / 3600000.0);
  EXPECT_EQ(m.ov_work[97], 1.0);  // a lake cell's work is left alone
  EXPECT_EQ(m.ov_work[98], 0.0);
}

// A depth that is not real or is negative stops the run naming the lowest
// such cell, wherever the bad cells lie among the blocks; the other cells
// take their rain and a bad cell keeps its depth.
TEST(RainCellsBlocksTest, BadDepthsNameTheLowestCell) {
  thread_count_guard guard;
  omp_set_num_threads(4);
  const std::string non_real = "A non-real number for water depth has been detected for overland cell ";
  const std::string negative = "A negative depth has been detected for overland cell ";
  const std::string non_real_end = " after applying rainfall\n";
  const std::string negative_end = " after applying rainfall, check your rainfall input for negative values\n";
  struct bad_case {
    int nan_cell;       // its depth is not a number before the step
    int negative_cell;  // its rain is negative
    std::string message;
  };
  const bad_case cases[] = {
      {1300, 2600, non_real + "1300" + non_real_end},
      {2600, 1300, negative + "1300" + negative_end},
      {3000, 2049, negative + "2049" + negative_end},
      {1024, 1025, non_real + "1024" + non_real_end},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.message);
    clear_errors();
    auto m = tiny_model(50, 60, 30.0);
    m->precip_state = 1;
    m->current_time = 2452000.5;
    m->ov_next_time = m->current_time;
    m->ov_last_time = m->current_time - 60.0 / 86400.0;
    m->rain_rate.assign(3001, 10.0);
    m->ov_depth[static_cast<std::size_t>(c.nan_cell)] = NAN;
    m->rain_rate[static_cast<std::size_t>(c.negative_cell)] = -10.0;
    if (c.negative_cell == 2049) m->rain_rate[2050] = -20.0;  // a second one in the same block
    const std::string out = stdout_of([&] { apply_rainfall(*m); });
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_EQ(out.find(c.message), 0u) << out;
    EXPECT_EQ(out.find("overland cell", c.message.size()), std::string::npos) << out;  // one message
    EXPECT_EQ(m->ov_depth[static_cast<std::size_t>(c.negative_cell)], 0.0);
    EXPECT_NEAR(m->ov_depth[2999], 1.0 / 6000.0, 1e-10);
  }
  clear_errors();
}

}  // namespace
