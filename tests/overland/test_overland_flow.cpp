// The overland flow step with ADE routing on small grids: a kinematic-wave
// plane against its analytic hydrograph, still water, a dam break, thread
// independence, lakes, and the step's handling of bad depths.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channel/pumps.h"
#include "core/time_series.h"
#include "run/model.h"
#include "overland/ade_routing.h"
#include "overland/overland_flow.h"
#include "overland/overland_steps.h"
#include "tests/overland/overland_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

// A strip of 1 x 80 cells of 10 m tilted at 0.05 toward cell 80, the outlet,
// with Manning n 0.015 and no channel routing.
std::unique_ptr<model> tilted_strip(double dt) {
  auto m = overland_grid(1, 80, 10.0, 0.015);
  for (int j = 1; j <= 80; ++j) m->elev[static_cast<std::size_t>(j)] = 1.0 + 0.05 * 10.0 * (80 - j);
  m->outlet_cell = 80;
  m->outslope = 0.05;
  m->chan_explicit_on = 0;
  start_overland_clock(*m, dt);
  return m;
}

// The strip on a 60 s interval with 1 cm of water on every cell.
std::unique_ptr<model> ponded_strip() {
  auto m = tilted_strip(60.0);
  for (int j = 1; j <= 80; ++j) m->ov_depth[static_cast<std::size_t>(j)] = 0.01;
  return m;
}

struct strip_run {
  std::vector<double> q;  // outlet discharge of each interval, m3/s
  double rain = 0.0;      // m3
};

// Rain of `rate` m/s for `rain_seconds`, routed for `seconds` in intervals of dt.
strip_run run_strip(model& m, double dt, double rate, double rain_seconds, double seconds) {
  strip_run out;
  const int steps = static_cast<int>(std::lround(seconds / dt));
  for (int k = 1; k <= steps; ++k) {
    if (k * dt <= rain_seconds + 1e-9) {
      for (int j = 1; j <= m.num_cells; ++j) m.ov_depth[static_cast<std::size_t>(j)] += rate * dt;
      out.rain += rate * dt * m.grid_size * m.grid_size * m.num_cells;
    }
    overland_flow_step(m);
    out.q.push_back(m.ov_outflow);
    m.current_time += m.ov_timestep_days;
  }
  return out;
}

}  // namespace

TEST(OverlandFlowStep, KinematicPlaneMatchesAnalyticHydrographAndBalances) {
  clear_overland_errors();
  const double dt = 10.0;
  const double rate = 3e-6;
  auto m = tilted_strip(dt);
  const strip_run r = run_strip(*m, dt, rate, 5400.0, 5400.0);
  ASSERT_EQ(global_error.code, 0);
  const double equilibrium = rate * 80 * 10.0 * 10.0;  // m3/s
  // Before the rain stops the plane discharges the rain.
  EXPECT_NEAR(r.q.back(), equilibrium, 0.005 * equilibrium);
  // At 1200 s the rising limb is at (t / t_e)^(5/3) = 0.5252 of equilibrium;
  // the two intervals around 1200 s average to the discharge at 1200 s.
  const double q1200 = 0.5 * (r.q[119] + r.q[120]);
  EXPECT_NEAR(q1200 / equilibrium, 0.5252, 0.05 * 0.5252);
  // Rain = storage + outlet volume.
  EXPECT_NEAR(stored_volume(*m) + m->outlet_vol_run, r.rain, 1e-6 * r.rain);
  EXPECT_DOUBLE_EQ(m->outlet_vol_event, m->outlet_vol_run);
}

TEST(OverlandFlowStep, StillWaterOverUnevenGroundDoesNotMove) {
  clear_overland_errors();
  auto m = overland_grid(5, 5, 10.0, 0.03);
  std::vector<double> before(26, 0.0);
  for (int i = 1; i <= 25; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    m->elev[k] = 1.0 + 0.25 * ((i * 7) % 4);
    m->ov_depth[k] = 2.0 - m->elev[k];
    before[k] = m->ov_depth[k];
  }
  start_overland_clock(*m, 60.0);
  for (int s = 0; s < 5; ++s) {
    overland_flow_step(*m);
    m->current_time += m->ov_timestep_days;
  }
  for (int i = 1; i <= 25; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    EXPECT_EQ(m->ov_depth[k], before[k]) << "cell " << i;
    EXPECT_EQ(m->ov_flow_x[k], 0.0);
    EXPECT_EQ(m->ov_flow_y[k], 0.0);
  }
  EXPECT_EQ(m->ov_water_present, 1);
  EXPECT_EQ(m->ov_flow_present, 0);
}

TEST(OverlandFlowStep, DamBreakConservesMassAndIsSymmetric) {
  // One interval of a dam break between two flat cells, along x or y, from
  // either side. The x sweeps come in halves around the y sweep, so the two
  // directions differ by the splitting's error; each is the same from
  // either side.
  struct result {
    double a, b;
  };
  auto dam_break = [](int rows, int cols, bool mirrored) {
    clear_overland_errors();
    auto m = overland_grid(rows, cols, 10.0, 0.03);
    m->ov_depth[mirrored ? 2 : 1] = 1.0;
    start_overland_clock(*m, 10.0);
    overland_flow_step(*m);
    EXPECT_EQ(global_error.code, 0);
    EXPECT_NEAR(stored_volume(*m), 100.0, 1e-12);
    return mirrored ? result{m->ov_depth[2], m->ov_depth[1]} : result{m->ov_depth[1], m->ov_depth[2]};
  };
  const result along_x = dam_break(1, 2, false);
  const result along_y = dam_break(2, 1, false);
  EXPECT_GT(along_x.b, 0.05);
  EXPECT_GT(along_y.b, 0.05);
  EXPECT_NEAR(along_x.b, along_y.b, 0.1 * along_y.b);
  for (int rows : {1, 2}) {
    const result& ref = rows == 1 ? along_x : along_y;
    for (bool mirrored : {false, true}) {
      const result r = dam_break(rows, 3 - rows, mirrored);
      EXPECT_EQ(r.a, ref.a) << rows << " " << mirrored;
      EXPECT_EQ(r.b, ref.b) << rows << " " << mirrored;
    }
  }
}

TEST(OverlandFlowStep, SameResultsWithOneAndFourThreads) {
  // A 70 x 70 plane (large enough for the parallel loops, several summing
  // blocks) draining to a corner outlet, with held boundary cells that book
  // their volumes, under either ADE scheme.
  auto run = [](int threads, int scheme) {
    clear_overland_errors();
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    auto m = overland_grid(70, 70, 10.0, 0.02);
    m->overland_scheme = scheme;
    for (int r = 1; r <= 70; ++r)
      for (int c = 1; c <= 70; ++c)
        m->elev[static_cast<std::size_t>((r - 1) * 70 + c)] = 0.02 * (140 - r - c) + 0.001 * ((r * 13 + c * 7) % 5);
    m->outlet_cell = 4900;
    m->outslope = 0.02;
    m->chan_explicit_on = 0;
    m->ov_boundary_on = 1;
    m->boundary_type.assign(4901, 0);
    m->boundary_input.assign(4901, 0.0);
    m->boundary_value.assign(4901, 0.0);
    m->boundary_type[1200] = 9;
    m->boundary_type[1500] = 2;
    m->ov_depth[1200] = 0.05;
    start_overland_clock(*m, 30.0);
    for (int s = 0; s < 2; ++s) {
      for (int i = 1; i <= 4900; ++i) m->ov_depth[static_cast<std::size_t>(i)] += 2e-5 * 30.0;
      overland_flow_step(*m);
      m->current_time += m->ov_timestep_days;
    }
    omp_set_num_threads(saved);
    EXPECT_EQ(global_error.code, 0);
    return m;
  };
  for (int scheme : {2, 3}) {
    auto one = run(1, scheme);
    auto four = run(4, scheme);
    EXPECT_EQ(one->outlet_vol_run, four->outlet_vol_run) << "scheme " << scheme;
    EXPECT_GT(one->outlet_vol_run, 0.0);
    EXPECT_EQ(one->bdy_added_vol, four->bdy_added_vol) << "scheme " << scheme;
    EXPECT_EQ(one->bdy_removed_vol, four->bdy_removed_vol) << "scheme " << scheme;
    EXPECT_GT(one->bdy_added_vol + one->bdy_removed_vol, 0.0);
    for (int i = 1; i <= 4900; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      ASSERT_EQ(one->ov_depth[k], four->ov_depth[k]) << "scheme " << scheme << " cell " << i;
      ASSERT_EQ(one->ov_flow_x[k], four->ov_flow_x[k]) << "scheme " << scheme << " cell " << i;
      ASSERT_EQ(one->ov_flow_y[k], four->ov_flow_y[k]) << "scheme " << scheme << " cell " << i;
    }
    EXPECT_NEAR(one->ov_depth[1200], 0.05 + 2 * 2e-5 * 30.0, 1e-12);  // the held cell keeps its depth
  }
}

TEST(OverlandFlowStep, DryGridSkipsRouting) {
  clear_overland_errors();
  auto m = overland_grid(3, 3, 10.0, 0.03);
  m->chan_explicit_on = 0;
  start_overland_clock(*m, 60.0);
  const double t = m->current_time;
  overland_flow_step(*m);
  EXPECT_EQ(m->ov_outflow, 0.0);
  EXPECT_EQ(m->ade.calls, 0);
  EXPECT_EQ(m->ov_water_present, 0);
  EXPECT_DOUBLE_EQ(m->ov_next_time, t + m->ov_timestep_days);
}

TEST(OverlandFlowStep, OutletResultIsADischargeWithoutChannelsAndAVolumeWithThem) {
  for (int channels : {0, 1}) {
    clear_overland_errors();
    auto m = ponded_strip();
    m->chan_explicit_on = channels;
    overland_flow_step(*m);
    if (channels == 0) {
      EXPECT_GT(m->outlet_vol_run, 0.0);
      EXPECT_NEAR(m->ov_outflow, m->outlet_vol_run / 60.0, 1e-9 * m->ov_outflow);
      EXPECT_NEAR(stored_volume(*m) + m->outlet_vol_run, 80 * 0.01 * 100.0, 1e-9);
    } else {
      EXPECT_EQ(m->ov_outflow, 0.0);  // the channel takes the outlet
      EXPECT_EQ(m->outlet_vol_run, 0.0);
      EXPECT_NEAR(stored_volume(*m), 80 * 0.01 * 100.0, 1e-9);
    }
  }
}

TEST(OverlandFlowStep, NonRealDepthStopsBeforeRoutingAndBooksNothing) {
  clear_overland_errors();
  auto m = ponded_strip();
  m->ov_depth[7] = std::numeric_limits<double>::quiet_NaN();
  const double last = m->ov_last_time;
  const std::string out = stdout_of([&] { overland_flow_step(*m); });
  EXPECT_NE(out.find("A non-real overland flow water depth has been detected in cell 7 after applying overland "
                     "boundary conditions and overland pumping.\n"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->ade.calls, 0);
  EXPECT_EQ(m->outlet_vol_run, 0.0);
  EXPECT_EQ(m->ov_outflow, 0.0);
  EXPECT_EQ(m->ov_last_time, last);
}

TEST(OverlandFlowStep, RoutingStopIsNotBookedAsOutletVolume) {
  clear_overland_errors();
  auto m = ponded_strip();
  m->ov_depth[5] = -2e-5;
  const std::string out = stdout_of([&] { overland_flow_step(*m); });
  EXPECT_NE(out.find("Negative depth encountered at the beginning of the overland routing time step in cell 5 \n"
                     "Program stopped.\n"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->ov_outflow, 0.0);
  EXPECT_EQ(m->outlet_vol_run, 0.0);
  EXPECT_EQ(m->outlet_vol_event, 0.0);
}

TEST(OverlandFlowStep, ChannelLakeTakesTheWaterAndItsCellIsLeftAlone) {
  // Cells 1 | 2 (lake, level 1.0) | 3 (ground 2.0, above the lake).
  clear_overland_errors();
  auto m = overland_grid(1, 3, 10.0, 0.03);
  m->elev = {0.0, 0.9, 0.5, 2.0};
  one_channel_lake(*m, {0, 0, 1, 0}, 1.0, 500.0);
  m->ov_depth[1] = 0.3;  // level 1.2 above the lake
  m->ov_depth[2] = 7.0;  // the lake cell's depth is not the lake's business here
  start_overland_clock(*m, 60.0);
  overland_flow_step(*m);
  ASSERT_EQ(global_error.code, 0);
  const double lost = (0.3 - m->ov_depth[1]) * 100.0;
  EXPECT_GT(lost, 0.0);
  EXPECT_NEAR(m->lake_volume[1] - 500.0, lost, 1e-9);
  EXPECT_NEAR(m->lake_in_total - m->lake_out_total, lost, 1e-9);
  EXPECT_NEAR(m->lake_in_event - m->lake_out_event, lost, 1e-9);
  EXPECT_GT(m->lake_in_total, 0.0);
  EXPECT_EQ(m->lake_in_dv[1], 0.0);  // collected after routing
  EXPECT_EQ(m->ov_depth[2], 7.0);
  EXPECT_EQ(m->ov_depth[3], 0.0);
}

// Melt water the snow packets release on a channel lake's cell (snow the
// lake took with the cell) joins the lake and is booked as its inflow; on
// a land cell it is the cell's surface water. Left on the lake cell it was
// lost when the lake gave the cell back (28 m3 in a long-term run).
TEST(OverlandFlowStep, MeltOnAChannelLakeCellJoinsTheLake) {
  clear_overland_errors();
  auto m = overland_grid(1, 2, 10.0, 0.03);
  m->elev = {0.0, 2.0, 0.5};
  one_channel_lake(*m, {0, 0, 1}, 1.0, 500.0);
  m->long_term = 1;
  m->melt_packet_max = 1;
  m->melt_packets.reset(2, 1, 3);
  for (int c = 1; c <= 2; ++c) {
    m->melt_packets[c][1][1] = 0.01;  // 1 cm held
    m->melt_packets[c][1][2] = 0.01;  // given off over an hour
  }
  start_overland_clock(*m, 60.0);
  overland_flow_step(*m);
  ASSERT_EQ(global_error.code, 0);
  const double released = 0.01 / 60.0 * 100.0;  // m3 a cell in a minute
  // The lake's own cell's melt and part of the land cell's, which runs
  // down into the lake; nothing stays on the lake cell and nothing is lost.
  const double gained = m->lake_volume[1] - 500.0;
  EXPECT_GT(gained, released);
  EXPECT_NEAR(m->lake_in_total, gained, 1e-12);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_NEAR(gained + m->ov_depth[1] * 100.0 + m->outlet_vol_run, 2.0 * released, 1e-12);
}

TEST(OverlandFlowStep, WaterOnlyInLakeCellsDoesNotRoute) {
  clear_overland_errors();
  auto m = overland_grid(1, 2, 10.0, 0.03);
  one_channel_lake(*m, {0, 1, 1}, 1.0, 200.0);
  m->ov_depth[1] = 1.0;
  start_overland_clock(*m, 60.0);
  overland_flow_step(*m);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(m->ov_water_present, 0);
  EXPECT_EQ(m->ade.calls, 0);
}

TEST(OverlandFlowStep, TrackMaxKeepsTheLargerValue) {
  const std::vector<double> value = {9.0, 1.0, 5.0, -1.0};
  std::vector<double> max = {0.0, 2.0, 2.0, 0.0};
  track_max(value.data(), max.data(), 3);
  EXPECT_EQ(max, (std::vector<double>{0.0, 2.0, 5.0, 0.0}));
}

// The channel pumps (PUMPTO) draw from their cells in every overland step,
// before the routing: 0.01 m3/s for 60 s takes 0.6 m3 off a still strip and
// keeps it waiting for the channel.
TEST(OverlandFlowStep, ChannelPumpsDrawBeforeTheRouting) {
  clear_overland_errors();
  auto m = overland_grid(1, 3, 10.0, 0.03);
  for (int j = 1; j <= 3; ++j) m->ov_depth[static_cast<std::size_t>(j)] = 0.05;
  start_overland_clock(*m, 60.0);
  m->num_links = 1;
  m->ltype = {0, link_trapezoid};
  m->nx = {0, 3};
  time_series* steady = new_time_series(m->series);
  steady->name = "steady";
  steady->times = {m->current_time - 1.0, m->current_time + 1.0};
  steady->values = {0.01, 0.01};
  steady->count = 2;
  auto pump = std::make_unique<pump_record>();
  pump->pump_by_ts = 1;
  pump->release_series = steady;
  pump->pump_cell = 2;
  pump->pump_link = 1;
  pump->pump_node = 2;
  m->pump_list.push_back(std::move(pump));
  overland_flow_step(*m);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(m->run_params.ov_pump_on, 0);
  const double pumped = m->pump_list[0]->waiting_volume;
  EXPECT_NEAR(pumped, 0.6, 1e-8);  // the interval is 60 s to the Julian clock's rounding
  EXPECT_NEAR(stored_volume(*m) + pumped, 15.0, 1e-12);
}
