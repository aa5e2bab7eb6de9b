// The groundwater step: the soil-moisture buckets brought to a moved water
// table, exfiltration and the restart of the surface steps, the recharge and
// exchange bookings, and the channels' and lakes' share of the stream-aquifer
// exchange. The solver is driven through its header; where it would not move
// the water table the tests set elevgw themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_state.h"
#include "core/errors.h"
#include "overland/groundwater_step.h"
#include "overland/gw_solver.h"
#include "overland/overland_steps.h"
#include "run/clock.h"
#include "tests/overland/gw_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr double ground = 100.0;
constexpr double size = 10.0;
constexpr double area = size * size;
constexpr double start = 2'460'000.0;  // Julian days

// Cells of 10 m over an aquifer from 50 m to a water table 2 m down, with
// redistribution buckets: a 40 cm soil-moisture depth of which the upper
// 10 cm form the top bucket; residual 0.05, field capacity 0.25, porosity
// 0.4, 0.1 held below the soil-moisture depth. Every cell starts with 40 cm
// of zone at 0.2. The groundwater clock is due at `start`, once an hour.
std::unique_ptr<model> bucket_grid(int cells = 2) {
  auto m = gw_grid(1, cells, size, ground, 50.0, ground - 2.0, 36.0, 0.3);
  m->inf_redist_on = 1;
  m->soil_moist_acct = 1;
  m->soil_moist_depth = 40.0;
  m->top_layer_depth = 10.0;
  const std::size_t k = static_cast<std::size_t>(cells) + 1;
  m->resid_sat.assign(k, 0.05);
  m->field_capacity.assign(k, 0.25);
  m->porosity.assign(k, 0.4);
  m->gw_inf_redist_theta.assign(k, 0.1);
  m->unsat_depth.assign(k, 40.0);
  m->sm_storage_1.assign(k, 2.0);
  m->sm_storage_2.assign(k, 6.0);
  m->sm_storage_total.assign(k, 8.0);
  m->current_time = start;
  m->gw_step_seconds = 3600.0;
  m->gw_step_days = 1.0 / 24.0;
  m->gw_last_time = start - m->gw_step_days;
  m->gw_next_time = start;
  m->settings.timestep = 30.0;
  return m;
}

// Water of the cell in the soil and owed to the aquifer, cm.
double held_and_owed(const model& m, int c) {
  const auto k = static_cast<std::size_t>(c);
  return m.sm_storage_total[k] + m.gw_exchange_cum[k] + m.gw_unsat_exchange[k];
}

void next_interval(model& m) {
  m.current_time = m.gw_next_time;
}

class GroundwaterStep : public testing::Test {
 protected:
  void SetUp() override { clear_overland_errors(); }
  void TearDown() override { clear_overland_errors(); }
};

TEST_F(GroundwaterStep, WaterTableAtTheGroundEmptiesTheBucketsAndExfiltratesOffLakes) {
  auto m = bucket_grid(3);
  one_channel_lake(*m, {0, 0, 0, 1}, ground + 1.0, 500.0);  // cell 3 lies in the lake
  m->gwbound[2] = 2;                                           // cell 2 holds its head
  m->gw_recharge_cum.assign(4, 1.0);                           // booked by the soil step
  for (double& h : m->elevgw) h = ground;
  groundwater_step(*m);

  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    const auto k = static_cast<std::size_t>(c);
    EXPECT_EQ(m->unsat_depth[k], 0.0);
    EXPECT_EQ(m->sm_storage_1[k], 0.0);
    EXPECT_EQ(m->sm_storage_2[k], 0.0);
    EXPECT_EQ(m->sm_storage_total[k], 0.0);
    EXPECT_DOUBLE_EQ(m->gw_exchange_cum[k], 8.0);  // the buckets' water goes to the aquifer
    EXPECT_EQ(m->yes_exfil[k], c == 3 ? 0 : 1);
  }
  EXPECT_DOUBLE_EQ(m->gw_recharge_cum[1], 9.0);
  EXPECT_DOUBLE_EQ(m->gw_recharge_cum[2], 1.0);  // a fixed-head cell's water is not recharge
  EXPECT_EQ(m->exfil_at_start, 1);
  EXPECT_DOUBLE_EQ(m->gw_recharge, 0.0);  // the aquifer takes it in at the next call

  // The next call books the volume the solver takes in, once, and the depth
  // map is left as the soil booked it.
  next_interval(*m);
  groundwater_step(*m);
  // The fixed-head cell's water reaches the aquifer and leaves it at once
  // across the cell's boundary (the head-boundary flux).
  EXPECT_DOUBLE_EQ(m->gw_recharge, 3.0 * 8.0 / 100.0 * area);
  EXPECT_DOUBLE_EQ(m->gw_recharge_cum[1], 9.0);
  EXPECT_EQ(m->gw_exchange_cum[1], 0.0);
}

TEST_F(GroundwaterStep, FallBelowTheSoilMoistureDepthCapsTheZone) {
  auto m = bucket_grid(1);
  m->unsat_depth[1] = 30.0;  // the table was 30 cm down
  m->sm_storage_1[1] = 2.0;
  m->sm_storage_2[1] = 4.0;
  m->sm_storage_total[1] = 6.0;
  m->elevgw[1] = ground - 1.0;  // and falls to 1 m
  const double before = held_and_owed(*m, 1);
  rebalance_soil_buckets(*m, 1, ground - 0.3);

  EXPECT_DOUBLE_EQ(m->unsat_depth[1], 40.0);
  EXPECT_DOUBLE_EQ(m->sm_storage_2[1], 4.0 + 10.0 * 0.25);  // the band from 30 to 40 cm at field capacity
  EXPECT_DOUBLE_EQ(m->sm_storage_1[1], 2.0);
  EXPECT_DOUBLE_EQ(m->sm_storage_total[1], 8.5);
  EXPECT_DOUBLE_EQ(m->gw_exchange_cum[1], -2.5);
  EXPECT_DOUBLE_EQ(m->gw_recharge_cum[1], -2.5);
  EXPECT_DOUBLE_EQ(m->gw_unsat_exchange[1], -60.0 * 0.1);  // 60 cm below the zone hold 0.1, bound from the aquifer
  EXPECT_NEAR(held_and_owed(*m, 1) + 6.0, before, 1e-12);   // the band below is the only water added

  // Back up to 80 cm: the band below the zone gives its water back.
  m->elevgw[1] = ground - 0.8;
  rebalance_soil_buckets(*m, 1, ground - 1.0);
  EXPECT_NEAR(m->gw_unsat_exchange[1], -6.0 + 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(m->unsat_depth[1], 40.0);
}

// A walk of the water table through the zone, in and out of the top layer,
// to the surface and back, with both soil schemes: the water of the buckets
// plus what they owe the aquifer, less the band below the zone, stays put,
// and the mean moisture stays between residual and saturation.
TEST_F(GroundwaterStep, RebalanceConservesWaterAsTheTableMoves) {
  const double depths_cm[] = {25.0, 5.0, 60.0, 12.0, 0.0, 38.0, 8.0, 150.0, 3.0};
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "layered" : "redistribution");
    auto m = bucket_grid(1);
    if (layered) {
      m->inf_redist_on = 0;
      m->multi_layer_on = 1;
      soil_type_record r;
      r.thickness = {0.0, 15.0, 25.0, 50.0};
      r.theta_r = {0.0, 0.05, 0.08, 0.1};
      r.theta_s = {0.0, 0.45, 0.35, 0.3};
      r.theta_fc = {0.0, 0.3, 0.25, 0.2};
      m->soil_type_params.assign(1, r);
      m->soiltype.assign(2, 0);
    }
    double previous = ground - 0.4;
    double band = 0.0;  // water bound below the zone, cm
    const double total = held_and_owed(*m, 1);
    for (const double d : depths_cm) {
      SCOPED_TRACE(d);
      m->elevgw[1] = ground - d / 100.0;
      rebalance_soil_buckets(*m, 1, previous);
      previous = m->elevgw[1];
      band = 0.1 * std::max(d - 40.0, 0.0);  // both soils' zones are 40 cm deep
      EXPECT_NEAR(held_and_owed(*m, 1) + band, total, 1e-12);
      const double z = m->unsat_depth[1];
      EXPECT_NEAR(m->sm_storage_1[1] + m->sm_storage_2[1], m->sm_storage_total[1], 1e-12);
      if (z > 0.0) {
        EXPECT_LE(m->sm_storage_total[1] / z, 0.45 + 1e-12);
        EXPECT_GE(m->sm_storage_total[1] / z, 0.05 - 1e-12);
      }
    }
  }
}

TEST_F(GroundwaterStep, ARiseFillsTheShorterZoneAtMostToSaturation) {
  auto m = bucket_grid(1);
  m->sm_storage_1[1] = 3.5;  // 10 cm at 0.35
  m->sm_storage_2[1] = 10.5;  // 30 cm at 0.35
  m->sm_storage_total[1] = 14.0;
  m->elevgw[1] = ground - 0.05;  // up to 5 cm: one bucket of 5 cm
  rebalance_soil_buckets(*m, 1, ground - 0.4);
  EXPECT_NEAR(m->unsat_depth[1], 5.0, 1e-9);
  EXPECT_NEAR(m->sm_storage_1[1], 5.0 * 0.4, 1e-9);
  EXPECT_EQ(m->sm_storage_2[1], 0.0);
  EXPECT_NEAR(m->gw_exchange_cum[1], 14.0 - 2.0, 1e-9);  // the excess drains to the aquifer
  EXPECT_EQ(m->yes_exfil[1], 0);
}

TEST_F(GroundwaterStep, ExfiltrationRestartsTheSurfaceClocksOnce) {
  auto m = bucket_grid(2);
  m->inf_redist_ready = 0;
  m->init_moisture.assign(3, 0.0);
  m->redist_theta.assign(3, 0.0);
  m->redist_theta_surf.assign(3, 0.0);
  m->inf_depth.assign(3, 0.7);
  m->elevgw[1] = ground;  // cell 1 exfiltrates; cell 2 keeps its buckets
  m->gw_hyd_cond.assign(3, 0.0);  // and the aquifer holds both tables where they are
  const std::string out = stdout_of([&] { groundwater_step(*m); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(m->surface_water_at_start, 1);
  EXPECT_DOUBLE_EQ(m->ov_last_time, start);
  EXPECT_DOUBLE_EQ(m->ov_next_time, start + 30.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->inf_next_time, start + 30.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->sm_next_time, start + 30.0 / 86400.0);
  EXPECT_EQ(m->inf_redist_ready, 1);
  EXPECT_EQ(m->inf_depth[2], 0.0);
  EXPECT_DOUBLE_EQ(m->init_moisture[2], 0.2);  // the top bucket's water over its depth
  EXPECT_DOUBLE_EQ(m->redist_theta[2], 0.2);
  EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.4);  // a saturated cell starts at its porosity
  EXPECT_DOUBLE_EQ(m->gw_next_time, start + 1.0 / 24.0);

  // Still exfiltrating an hour later: the clocks run on undisturbed.
  next_interval(*m);
  m->ov_last_time = m->ov_next_time = m->inf_next_time = 0.5;
  groundwater_step(*m);
  EXPECT_EQ(m->exfil_at_start, 1);
  EXPECT_EQ(m->ov_last_time, 0.5);
  EXPECT_EQ(m->ov_next_time, 0.5);
  EXPECT_EQ(m->inf_next_time, 0.5);

  // Nor during rain, when the surface steps run anyway.
  auto wet = bucket_grid(1);
  wet->rain_event_active = 1;
  wet->elevgw[1] = ground;
  groundwater_step(*wet);
  EXPECT_EQ(wet->exfil_at_start, 1);
  EXPECT_EQ(wet->surface_water_at_start, 0);
  EXPECT_EQ(wet->ov_next_time, 0.0);
}

TEST_F(GroundwaterStep, StorageCoefficientFollowsTheDepthToTheTable) {
  auto m = bucket_grid(3);
  m->elevgw = {0.0, ground + 0.1, ground - 0.3, ground - 3.0};
  m->gw_porosity[3] = 0.25;
  m->porosity[2] = 0.0;  // a soil without porosity falls back on the aquifer's
  m->rain_event_active = 1;
  const std::string out = stdout_of([&] { groundwater_step(*m); });
  // A table that stays within one band keeps the band's coefficient; one
  // that falls from above the ground into the soil-moisture zone stores
  // what its move holds, between the zone's saturated moisture and 1.
  EXPECT_GT(m->gw_storage_coeff[1], 0.3);
  EXPECT_LE(m->gw_storage_coeff[1], 1.0);
  EXPECT_NEAR(m->gw_storage_coeff[2], 0.3, 1e-9);
  EXPECT_NEAR(m->gw_storage_coeff[3], 0.25, 1e-9);
  EXPECT_EQ(out, "there is a problem with groundwater storage term\n");
}

// A lone cell (no neighbour to share with) whose table crosses the ground
// within the step: the solve leaves the head where the cell holds exactly
// what it was given or lost, whatever the coefficients on the way. Rising:
// 1 cm of zone at 0.4, the rest above the ground whole. Falling: 0.3 m
// above the ground, the 40 cm zone at 0.4, the rest at the aquifer's 0.3.
TEST_F(GroundwaterStep, TableCrossingTheGroundHoldsWhatTheStepGave) {
  struct crossing {
    double table;  // m below (-) or above the ground at the start
    double given;  // m of water over the hour, + into the aquifer
    double ends;   // m, the known end of the table against the ground
  };
  for (const crossing& c : {crossing{-0.01, 0.5, 0.5 - 0.01 * 0.4}, crossing{0.3, -0.5, -0.4 - 0.04 / 0.3}}) {
    SCOPED_TRACE(c.table);
    auto m = bucket_grid(1);
    m->elevgw[1] = ground + c.table;
    m->gw_static_flux[1] = -c.given / 3600.0;
    const double before = aquifer_cell_water(*m, 1);
    const double added = solve_groundwater(*m, 3600.0);
    EXPECT_NEAR(added, c.given * area, 1e-9);
    EXPECT_NEAR(aquifer_cell_water(*m, 1) - before, c.given, 1e-8);
    EXPECT_NEAR(m->elevgw[1], ground + c.ends, 1e-6);
  }
}

TEST_F(GroundwaterStep, NonRealHeadStopsTheStep) {
  auto m = bucket_grid(2);
  m->elevgw[2] = std::numeric_limits<double>::quiet_NaN();
  const std::string out = stdout_of([&] { groundwater_step(*m); });
  // The solver finds it before it solves anything.
  EXPECT_NE(out.find("elevgw NaN in main()- point 7, grid cell 2\n"), std::string::npos) << out;
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_DOUBLE_EQ(m->gw_last_time, start - 1.0 / 24.0);  // the step stopped before its clock
}

TEST_F(GroundwaterStep, StepWaitsForItsClockAndAdvancesIt) {
  auto m = bucket_grid(1);
  m->current_time = start - 0.5 / 24.0;  // half an hour early
  m->elevgw[1] = ground;
  groundwater_step(*m);
  EXPECT_EQ(m->yes_exfil[1], 0);
  EXPECT_DOUBLE_EQ(m->gw_next_time, start);

  m->current_time = start;
  groundwater_step(*m);
  EXPECT_EQ(m->yes_exfil[1], 1);
  EXPECT_DOUBLE_EQ(m->gw_last_time, start);
  EXPECT_DOUBLE_EQ(m->gw_next_time, start + 1.0 / 24.0);
  EXPECT_EQ(m->gw_sweep_flag, 2);  // the next solve sweeps the other way
}

// One trapezoid link of two nodes, 100 m apart, bottom 2 m, side slope 1,
// over cells 1 to 3 of the grid: node 1 is fed by cells 1 and 2 (half each),
// node 2 by cell 3. Cells 1 and 3 are stream cells (gwbound 4).
void stream(model& m) {
  m.num_links = 1;
  m.max_nodes = 2;
  for (block_2d<double>* a : {&m.bottom, &m.sslope, &m.sslope2, &m.bankfull_dep, &m.bel, &m.yp, &m.chan_depth,
                              &m.area, &m.conv, &m.dconv, &m.topw, &m.qriv, &m.av_qriv})
    a->reset(3, 2);
  m.table_num.reset(3, 2);
  m.nx = {0, 2, 0};
  m.ltype = {0, link_trapezoid, 0};
  m.ldex = {0, 1, 0};
  m.dx = {0.0, 100.0, 0.0};
  m.inv_mannings_n = {0.0, 1.0 / 0.03, 0.0};
  for (int j = 1; j <= 2; ++j) {
    m.bottom[j][1] = 2.0;
    m.sslope[j][1] = 1.0;
    m.bel[j][1] = 90.0;
  }
  m.area[1][1] = 1.0;  // 100 m3
  m.area[2][1] = 2.0;  // 200 m3
  m.num_stream_cells = 2;
  m.gst_ncellsingrid = {0, 2, 1};
  for (block_2d<int>* a : {&m.gst_link, &m.gst_node, &m.gst_gnum}) a->reset(2, 2);
  for (block_2d<double>* a : {&m.gst_pct, &m.gst_qriv}) a->reset(2, 2);
  const int pairs[3][3] = {{1, 1, 1}, {1, 1, 2}, {2, 2, 3}};  // stream cell s, node, cell
  int k[3] = {0, 0, 0};
  for (const auto& p : pairs) {
    const int s = p[0];
    const int e = ++k[s];
    m.gst_link[s][e] = 1;
    m.gst_node[s][e] = p[1];
    m.gst_gnum[s][e] = p[2];
    m.gst_pct[s][e] = p[1] == 1 ? 0.5 : 1.0;
  }
  m.gwbound = {0, 4, 1, 4};
}

TEST_F(GroundwaterStep, NodeLosingMoreThanItHoldsLosesWhatItHolds) {
  auto m = bucket_grid(3);
  m->stream_loss_on = 1;
  stream(*m);
  m->gst_qriv[1][1] = m->gst_qriv[1][2] = -0.0005;  // node 1 (half in each cell): 360 m3 an hour asked of 100
  m->qriv[1][1] = -0.001;
  m->gst_qriv[2][1] = -0.0001;  // node 2: 36 m3 of 200
  m->qriv[2][1] = -0.0001;
  couple_channels(*m, 2, 3600.0);
  ASSERT_EQ(global_error.fatal, 0);

  const double share = 100.0 / 360.0;
  EXPECT_EQ(m->area[1][1], 0.0);
  EXPECT_DOUBLE_EQ(m->qriv[1][1], -0.001 * share);
  EXPECT_DOUBLE_EQ(m->gst_qriv[1][2], -0.0005 * share);
  EXPECT_NEAR(m->gw_chan_exchange[1], -50.0, 1e-9);  // half the node's 100 m3
  EXPECT_EQ(m->gw_chan_exchange[2], 0.0);           // not a stream cell
  EXPECT_DOUBLE_EQ(m->area[2][1], 1.64);
  EXPECT_NEAR(m->gw_chan_exchange[3], -36.0, 1e-9);
  EXPECT_NEAR(m->chan_depth[2][1], (-2.0 + std::sqrt(4.0 + 4.0 * 1.64)) / 2.0, 1e-9);  // sections recomputed
  EXPECT_EQ(m->chan_depth[1][1], 0.0);
  EXPECT_DOUBLE_EQ(m->av_qriv[2][1], -0.0001);
  EXPECT_EQ(m->gw_channels_started, 0);

  // The next interval books the channels' loss as the solver takes it in.
  next_interval(*m);
  groundwater_step(*m);
  EXPECT_NEAR(m->vol_river_to_gw, 86.0, 1e-9);
  EXPECT_EQ(m->vol_gw_to_river, 0.0);
}

// The routed channels' exchange waits in gw_chan_exchange for the next
// groundwater step; a run that ends between two steps takes it in then:
// the totals book it and the aquifer gives or receives it, once.
TEST_F(GroundwaterStep, RunEndingBetweenStepsTakesTheWaitingExchangeIn) {
  auto m = bucket_grid(3);
  m->stream_loss_on = 1;
  m->chan_explicit_on = 1;  // the solver takes the channels' exchange in
  stream(*m);
  m->dt = 30.0;
  m->current_time = m->gw_last_time + 0.5 / 24.0;  // half an interval since the last step
  m->gw_chan_exchange[1] = 12.0;  // the aquifer fed the channel
  m->gw_chan_exchange[3] = -5.0;  // the channel lost to the aquifer
  // The aquifer, the soil and the band below the soil-moisture depth, which
  // holds 0.1 (m3).
  const auto water = [&] {
    double v = 0.0;
    for (int c = 1; c <= 3; ++c) {
      const double band_cm = (ground - m->elevgw[static_cast<std::size_t>(c)]) * 100.0 - 40.0;
      v += aquifer_cell_water(*m, c) * area + (held_and_owed(*m, c) + 0.1 * band_cm) / 100.0 * area;
    }
    return v;
  };
  const double before = water();
  m->keep_running = 0;
  m->event_over = 0;
  finish_event(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_river, 12.0);
  EXPECT_DOUBLE_EQ(m->vol_river_to_gw, 5.0);
  EXPECT_EQ(m->gw_chan_exchange[1], 0.0);
  EXPECT_EQ(m->gw_chan_exchange[3], 0.0);
  EXPECT_NEAR(water() - before, -7.0, 1e-3);
  EXPECT_DOUBLE_EQ(m->gw_last_time, m->current_time);

  // A step that fell due on the last pass still takes in the last channel
  // step's exchange, at once: the wells pump for no more time.
  m->gw_chan_exchange[1] = 2.0;
  m->wells_from_table = 1;
  m->gw_well_rate[2] = 1e-3;  // m/s: 3 m3 in a model step
  const double pumped = m->gw_pumping;
  const double settled = water();
  finish_event(*m);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_river, 14.0);
  EXPECT_EQ(m->gw_chan_exchange[1], 0.0);
  EXPECT_NEAR(water() - settled, -2.0, 1e-3);
  EXPECT_NEAR(m->gw_pumping - pumped, 0.0, 1e-3);

  // A run going on leaves it to the next step.
  m->gw_chan_exchange[1] = 3.0;
  m->keep_running = 1;
  finish_event(*m);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_river, 14.0);
  EXPECT_EQ(m->gw_chan_exchange[1], 3.0);
}

TEST_F(GroundwaterStep, NegativeAreaAfterTheExchangeStopsTheRun) {
  auto m = bucket_grid(3);
  stream(*m);
  m->area[2][1] = -0.5;  // a node already below empty, gaining nothing
  const std::string out = stdout_of([&] { couple_channels(*m, 2, 3600.0); });
  EXPECT_NE(out.find("Error undating channels for groundwater influence without routing: node 2 link 1 \n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.fatal, 1);
}

TEST_F(GroundwaterStep, AquiferFeedingAStreamStartsChannelRoutingOnce) {
  auto m = bucket_grid(3);
  stream(*m);
  m->dt = 3.0 * 3600.0;
  m->gw_chan_exchange[1] = 5.0;
  couple_channels(*m, 1, 3600.0);
  EXPECT_EQ(m->gw_channels_started, 1);
  EXPECT_EQ(m->chan_active, 1);
  EXPECT_DOUBLE_EQ(m->chan_timestep, 2700.0);  // 10800 s halved until not above an hour
  EXPECT_DOUBLE_EQ(m->chan_last_time, start);
  EXPECT_DOUBLE_EQ(m->chan_next_time, start + 2700.0 / 86400.0);
  EXPECT_EQ(m->gw_chan_exchange[1], 0.0);
  EXPECT_EQ(m->area[1][1], 1.0);  // the routing takes the gains in

  m->current_time += 1.0;
  couple_channels(*m, 1, 3600.0);
  EXPECT_DOUBLE_EQ(m->chan_last_time, start);  // not started twice
}

TEST_F(GroundwaterStep, LakeSeepageGoesToTheCellsAndTheLake) {
  auto m = bucket_grid(3);
  one_channel_lake(*m, {0, 1, 1, 0}, ground + 1.0, 500.0);
  m->lake_gw_on = 1;
  m->lake_source.assign(4, 0.0);
  m->lake_gw_gain.assign(2, 7.0);  // the last call's, already booked
  m->lake_gw_loss.assign(2, 7.0);
  m->lake_gw_rate = {0.0, 2e-4, -1e-4, 3e-4};  // cell 3 lies outside the lake
  couple_channels(*m, 0, 1000.0);
  EXPECT_DOUBLE_EQ(m->lake_source[1], 2.0);  // rate x seconds x grid size
  EXPECT_DOUBLE_EQ(m->lake_source[2], -1.0);
  EXPECT_EQ(m->lake_source[3], 0.0);
  EXPECT_DOUBLE_EQ(m->lake_gw_gain[1], 2.0);
  EXPECT_DOUBLE_EQ(m->lake_gw_loss[1], 1.0);

  groundwater_step(*m);  // the solver takes the seepage in: booked into the run totals
  EXPECT_DOUBLE_EQ(m->vol_gw_to_lakes, 2.0);
  EXPECT_DOUBLE_EQ(m->vol_lakes_to_gw, 1.0);
}

}  // namespace
