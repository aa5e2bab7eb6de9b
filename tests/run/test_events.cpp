#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "run/clock.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "run/model.h"
#include "run/run_results.h"
#include "tests/support/temp_dir.h"

namespace {

const double start = julian_date(2004, 7, 15, 13, 30, 0.0);

// A model in the first pass of an event.
std::unique_ptr<model> event_model() {
  auto m = std::make_unique<model>();
  m->dt = 30.0;
  m->dt_days = 30.0 / 86400.0;
  m->step_days = 1.1574074074074074e-7;
  m->start_time = m->current_time = m->event_start_time = start;
  m->clock_calls = 1;
  m->ov_timestep_days = 30.0 / 86400.0;
  m->grid_size = 10.0;
  m->toolbox_run = 1;
  m->long_term = 1;  // no duration line unless a test asks for it
  m->event_begun = 1;  // an event under way, as its start leaves it
  return m;
}

std::string call(void (*step)(model&), model& m) {
  global_error = error_record{};
  testing::internal::CaptureStdout();
  step(m);
  return testing::internal::GetCapturedStdout();
}

class Events : public testing::Test {
 protected:
  void TearDown() override { global_error = error_record{}; }
};

TEST_F(Events, SingleEventRunPrintsItsDurationAndEndsAfterTotTime) {
  auto m = event_model();
  m->long_term = 0;
  m->toolbox_run = 0;
  m->super_quiet_on = 1;
  m->tot_time = 120;
  const std::string out = call(init_event, *m);
  EXPECT_EQ(out, "simulation duration 120 minutes\n");
  EXPECT_NEAR(m->event_end_time, start + 1.0 / 12.0, 1e-12);
}

TEST_F(Events, EventStartRestartsClocksAndClearsTheEventTotals) {
  auto m = event_model();
  m->clock_calls = 5;
  m->event_step_count = 40;
  m->event_peak_q = 7.0;
  m->outlet_vol_event = 50.0;
  m->rain_volume = 3.0;
  m->num_hydro_points = 2;
  m->loc_peak_q = {0.0, 4.0, 5.0};
  m->loc_second_q = {0.0, 40.0, 50.0};
  run_results r;
  r.loc_values = {0.0, 4.0, 5.0};
  r.loc_second = {0.0, 40.0, 50.0};
  m->results_record = &r;
  m->event_ov_mass_out.grow_fill(2, 9.0);
  m->sed_params = std::make_unique<ov_sediment_record>();
  m->sed_params->event_outlet_volume = 0.5;
  m->sed_params->event_outlet_peak = 0.001;
  call(init_event, *m);
  EXPECT_EQ(m->ov_water_present, 1);
  EXPECT_DOUBLE_EQ(m->ov_last_time, start);
  EXPECT_DOUBLE_EQ(m->ov_next_time, start + 30.0 / 86400.0);
  EXPECT_EQ(m->event_step_count, 1);
  EXPECT_EQ(m->event_peak_q, 0.0);
  EXPECT_EQ(m->outlet_vol_event, 0.0);
  EXPECT_EQ(m->rain_volume, 0.0);
  EXPECT_EQ(m->precip_period, 1);
  EXPECT_EQ(m->loc_peak_q, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(m->loc_second_q, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(r.loc_values, (std::vector<double>{0.0, missing_result, missing_result}));
  EXPECT_EQ(r.loc_second, (std::vector<double>{0.0, missing_result, missing_result}));
  EXPECT_EQ(m->event_ov_mass_out[2], 0.0);
  EXPECT_EQ(m->sed_params->event_outlet_volume, 0.0);
  EXPECT_EQ(m->sed_params->event_outlet_peak, 0.0);
}

// What the channels exchanged with a simulated aquifer before the event
// began is in their starting volume already, and the solver books it into
// the run's totals only at its next step: the event's exchange counts from
// beyond it (it was counted twice, 21 m3 in a gaining channel's event).
TEST_F(Events, ExchangeGatheredBeforeTheEventIsNotTheEvents) {
  auto m = event_model();
  m->num_cells = 3;
  m->gw_on = 1;
  m->stream_loss_on = 1;
  m->gwbound = {0, 4, 4, 1};                      // two stream cells and one that is not
  m->gw_chan_exchange = {0.0, 5.0, -2.0, 7.0};  // m3 since the solver's last step
  m->vol_gw_to_river = 100.0;
  m->vol_river_to_gw = 10.0;
  call(init_event, *m);
  EXPECT_DOUBLE_EQ(m->event_gw_to_river_start, 105.0);
  EXPECT_DOUBLE_EQ(m->event_river_to_gw_start, 12.0);
}

// With HIGH_HEAD_RELEASE the drain step books what its outfalls give the
// channels as it gives it; between events the channels sleep and the water
// waits at the outfalls for their next routing call, in the event. The
// event's drains-to-channels counts it (the channels' starting volume does
// not hold it: 74.85 m3 of an event's water came from nowhere).
TEST_F(Events, OutfallWaterWaitingForTheChannelsIsTheEvents) {
  auto m = event_model();
  m->storm_sewer_on = 1;
  m->high_head_release_on = 1;
  m->num_superjunctions = 2;
  m->sjunc_spill_vol = {0.0, 30.0, 44.85};
  m->vol_drains_to_chan = 100.0;
  call(init_event, *m);
  EXPECT_DOUBLE_EQ(m->event_drains_to_chan_start, 100.0 - 74.85);
}

TEST_F(Events, OtherPassesLeaveEverythingAlone) {
  auto m = event_model();
  m->current_time = start + m->dt_days;
  m->event_peak_q = 7.0;
  m->ov_last_time = 1.0;
  const std::string out = call(init_event, *m);
  EXPECT_EQ(out, "");
  EXPECT_EQ(m->event_peak_q, 7.0);
  EXPECT_EQ(m->ov_last_time, 1.0);
  EXPECT_EQ(m->ov_water_present, 0);
}

TEST_F(Events, InitialMoistureIsBroughtIntoTheSoilsRange) {
  auto m = event_model();
  m->long_term = 0;
  m->zel_on = 1;  // no duration line
  m->inf_redist_on = 1;
  m->num_cells = 3;
  m->init_moisture = {0.0, 0.05, 0.45, 0.2};
  m->resid_sat = {0.0, 0.08, 0.08, 0.08};
  m->porosity = {0.0, 0.4, 0.4, 0.4};
  m->iter_n = {0, 3, 3, 3};
  const std::string out = call(init_event, *m);
  EXPECT_EQ(out,
            "cell: 1  thi: 0.050000  thr: 0.080000   phi: 0.400000\n"
            "Problem initializing inf_redist in main loop, thi<thr at grid cell 1, increasing it to 0.090000\n"
            "cell: 2  thi: 0.450000  thr: 0.080000   phi: 0.400000\n"
            "Problem initializing inf_redist in main loop, thi>phi at grid cell 2, decreasing it to 0.390000\n");
  EXPECT_NEAR(m->init_moisture[1], 0.09, 1e-15);
  EXPECT_NEAR(m->init_moisture[2], 0.39, 1e-15);
  EXPECT_EQ(m->init_moisture[3], 0.2);
  EXPECT_EQ(m->iter_n, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(m->inf_redist_ready, 1);
  EXPECT_NEAR(m->relative_moisture_sum, (0.09 + 0.39 + 0.2) / 0.4, 1e-12);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(Events, MoistureThatIsNotANumberStopsTheRun) {
  auto m = event_model();
  m->toolbox_run = 0;
  m->super_quiet_on = 1;
  m->inf_redist_on = 1;
  m->num_cells = 2;
  m->init_moisture = {0.0, 0.2, std::numeric_limits<double>::quiet_NaN()};
  m->resid_sat = {0.0, 0.08, 0.08};
  m->porosity = {0.0, 0.4, 0.4};
  m->long_term = 0;
  m->zel_on = 1;
  const std::string out = call(init_event, *m);
  EXPECT_NE(out.find("bad initial value of soil moisture cell 2\n"), std::string::npos) << out;
  EXPECT_EQ(global_error.fatal, 1);
}

TEST_F(Events, LayeredMoistureIsBroughtIntoEachLayersRange) {
  auto m = event_model();
  m->long_term = 0;
  m->zel_on = 1;
  m->multi_layer_on = 1;
  m->num_cells = 1;
  m->soiltype = {0, 1};
  m->soil_type_params.resize(2);
  soil_type_record& type = m->soil_type_params[1];
  type.theta_r = {0.0, 0.08, 0.05, 0.05};
  type.theta_s = {0.0, 0.4, 0.35, 0.3};
  m->THETA_ML.reset(1, 3);
  m->THETA_ML[1][1] = 0.05;
  m->THETA_ML[1][2] = 0.2;
  m->THETA_ML[1][3] = 0.45;
  const std::string out = call(init_event, *m);
  EXPECT_EQ(out,
            "cell: 1  thi: 0.050000  thr: 0.080000   phi: 0.400000\n"
            "Problem initializing inf_redist in main loop, thi<thr at grid cell 1, increasing it to 0.090000\n"
            "cell: 1  thi: 0.450000  thr: 0.050000   phi: 0.300000\n"
            "Problem initializing inf_redist in main loop, thi>phi at grid cell 1, decreasing it to 0.290000\n");
  EXPECT_NEAR(m->THETA_ML[1][1], 0.09, 1e-15);
  EXPECT_EQ(m->THETA_ML[1][2], 0.2);
  EXPECT_NEAR(m->THETA_ML[1][3], 0.29, 1e-15);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(Events, OverlandTransportRestartsWithTheOverlandClock) {
  auto m = event_model();
  m->ov_con_trans = 1;
  m->con_route_next_time = 1.0;
  m->event_cleanup_volume = 4.0;
  call(init_event, *m);
  EXPECT_DOUBLE_EQ(m->con_route_next_time, m->ov_next_time);
  EXPECT_EQ(m->event_cleanup_volume, 0.0);
}

// An overland lake counts by the water its books hold, once, whatever its
// level says over its cells; water standing on a lake's cell (a depth given
// at the start) is the surface's until the lake takes it in.
TEST_F(Events, InitialStorageCountsOverlandLakesByTheirVolume) {
  auto m = event_model();
  m->gw_on = 1;
  m->num_cells = 2;
  m->ov_depth = {0.0, 0.01, 0.5};
  m->elev = {0.0, 100.0, 99.0};
  m->overland_lake_map_on = 1;
  m->oland_lake_mask = {0, 0, 1};
  m->oland_lake_new = {0, 0, 1};
  m->oland_lakes.resize(2);
  m->oland_lakes[1].level = 99.25;
  m->oland_lakes[1].volume = 25.0;
  call(init_event, *m);
  // 0.01 m on cell 1 and 0.5 m on the lake's cell 2, cells of 100 m2, and
  // the lake's 25 m3 (not its level over its cells).
  EXPECT_NEAR(m->event_initial_volume, 76.0, 1e-9);
  // A cell the lake has taken in adds nothing beyond the lake's volume and
  // its own water.
  m->elev[1] = 99.0;
  m->oland_lake_new[1] = 1;
  call(init_event, *m);
  EXPECT_NEAR(m->event_initial_volume, 76.0, 1e-9);
  m->ov_depth = {0.0, 0.0, 0.0};
  call(init_event, *m);
  EXPECT_NEAR(m->event_initial_volume, 25.0, 1e-9);
}

// ---- End of event ---------------------------------------------------------

class EventEnd : public Events {
 protected:
  std::unique_ptr<model> optimizing_model(int cfs) {
    auto m = event_model();
    m->event_over = 1;
    m->optimize_on = 1;
    m->qout_cfs_on = cfs;
    m->in_hyd_location_on = 1;
    m->num_hydro_points = 2;
    m->events_done = 1;
    m->event_peak_q = 1.0;
    m->outlet_vol_event = 100.0;
    m->loc_peak_q = {0.0, 2.0, 3.0};
    m->loc_second_q = {0.0, 20.0, 30.0};
    record_.count_a = 3;
    record_.count_b = 2;
    record_.values.assign(8, missing_result);
    record_.second.assign(8, missing_result);
    record_.loc_values.assign(4, missing_result);
    record_.loc_second.assign(4, missing_result);
    m->results_record = &record_;
    EXPECT_TRUE(file_open(m->optimize_file, dir_.file("optimize.out"), "w"));
    return m;
  }
  std::string optimize_text(model& m) {
    file_close(m.optimize_file);
    return read_file(dir_.file("optimize.out"));
  }
  temp_dir dir_;
  run_results record_;
};

TEST_F(EventEnd, WritesTheOptimisationRowInCubicMetres) {
  auto m = optimizing_model(0);
  call(finish_event, *m);
  EXPECT_EQ(m->event_over, 0);
  EXPECT_EQ(m->events_finished, 1);
  EXPECT_EQ(optimize_text(*m), "1     1.000         100.0    2.000          20.0    3.000          30.0\n");
  // Event 1: the outlet at entry 1, the locations at entries 2 and 3.
  EXPECT_EQ(record_.values, (std::vector<double>{missing_result, 1.0, 2.0, 3.0, missing_result, missing_result,
                                                 missing_result, missing_result}));
  EXPECT_EQ(record_.second, (std::vector<double>{missing_result, 100.0, 20.0, 30.0, missing_result, missing_result,
                                                 missing_result, missing_result}));
}

TEST_F(EventEnd, WritesTheOptimisationRowInCubicFeet) {
  auto m = optimizing_model(1);
  call(finish_event, *m);
  EXPECT_EQ(optimize_text(*m), "1    35.32        3532.0   70.64         706.4  105.96        1059.6\n");
  EXPECT_DOUBLE_EQ(record_.values[1], 35.32);
  EXPECT_DOUBLE_EQ(record_.second[1], 3532.0);
  EXPECT_DOUBLE_EQ(record_.values[3], 3.0 * 35.32);
  EXPECT_DOUBLE_EQ(record_.second[2], 20.0 * 35.32);
}

TEST_F(EventEnd, EventBeyondTheRecordWritesItsRowButNoEntries) {
  auto m = optimizing_model(0);
  m->events_done = 3;
  call(finish_event, *m);
  EXPECT_EQ(optimize_text(*m).substr(0, 2), "3 ");
  EXPECT_EQ(record_.values, std::vector<double>(8, missing_result));
  EXPECT_EQ(record_.second, std::vector<double>(8, missing_result));
}

TEST_F(EventEnd, WithoutOptimizeNothingIsWritten) {
  auto m = optimizing_model(0);
  m->optimize_on = 0;
  call(finish_event, *m);
  EXPECT_EQ(optimize_text(*m), "");
  EXPECT_EQ(record_.values, std::vector<double>(8, missing_result));
  EXPECT_EQ(m->events_finished, 1);
}

TEST_F(EventEnd, OnlyTheEventsLastPassActs) {
  auto m = optimizing_model(0);
  m->event_over = 0;
  call(finish_event, *m);
  EXPECT_EQ(optimize_text(*m), "");
  EXPECT_EQ(m->events_finished, 0);
}

TEST_F(EventEnd, SurfaceStorageLeavesOutPerennialLakeCells) {
  auto m = event_model();
  m->event_over = 1;
  m->num_cells = 3;
  m->ov_depth = {0.0, 0.1, 0.2, 0.3};
  m->lakes_on = 1;
  m->lake_mask = {0, 0, 1, 0};
  m->toolbox_run = 0;
  m->super_quiet_on = 0;
  const std::string out = call(finish_event, *m);
  EXPECT_EQ(out, "finished event \n");
  EXPECT_NEAR(m->surface_volume, 40.0, 1e-9);
}

TEST_F(EventEnd, FinalMoistureThatIsNotANumberIsReported) {
  auto m = event_model();
  m->event_over = 1;
  m->toolbox_run = 0;
  m->super_quiet_on = 1;
  m->inf_redist_on = 1;
  m->num_cells = 2;
  m->redist_theta = {0.0, std::numeric_limits<double>::quiet_NaN(), 0.2};
  const std::string out = call(finish_event, *m);
  EXPECT_EQ(out, "problem with final soil moisture in cell: 1\n");
}

}  // namespace
